#!/usr/bin/env python3
"""Writes a mixed Chinese/ASCII UTF-8 log of about MEGABYTES megabytes to PATH: dates, times,
numbers, e-mail addresses, URLs and Chinese words on every line. Same seed, same file."""
import random
import sys

def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make-log.py PATH MEGABYTES")
    path, size = sys.argv[1], int(float(sys.argv[2]) * 1e6)
    rnd = random.Random(18)
    words = ["用户", "登录", "失败", "成功", "订单", "支付", "退款", "查询", "正则", "星盘", "数据", "文本",
             "地址", "电话", "匹配", "替换", "结果", "服务器", "请求", "超时", "缓存", "数据库", "连接"]
    names = ["zhang.wei", "li_na", "wang-fang", "liu.yang+news", "chen42", "yang.jing", "admin", "ops.team"]
    domains = ["example.com", "mail.cn", "x-y.org", "test.net", "sub.example.com.cn"]
    paths = ["", "/", "/index.html", "/api/v1/orders?id=", "/search?q=%E4%B8%AD&page=", "/a/b-c/d_e.txt#top"]
    lines = []
    total = 0
    while total < size:
        n = rnd.randrange(1, 10**6)
        parts = [
            "%04d-%02d-%02d %02d:%02d:%02d" % (rnd.randrange(1990, 2030), rnd.randrange(1, 13), rnd.randrange(1, 29),
                                              rnd.randrange(24), rnd.randrange(60), rnd.randrange(60)),
            "".join(rnd.choice(words) for _ in range(rnd.randrange(1, 4))),
            "id=%d" % n,
            rnd.choice(words) + "：" + "%s@%s" % (rnd.choice(names), rnd.choice(domains)),
            "访问 %s://%s%s%s" % (rnd.choice(["http", "https"]), rnd.choice(["www.", "", "api."]), rnd.choice(domains),
                                rnd.choice(paths) + (str(n % 997) if rnd.random() < 0.5 else "")),
            "耗时 %dms，" % rnd.randrange(1, 5000) + "".join(rnd.choice(words) for _ in range(rnd.randrange(0, 5))),
        ]
        line = " ".join(parts) + "\n"
        lines.append(line)
        total += len(line.encode("utf-8"))
        if len(lines) >= 10000:
            flush(path, lines)
    flush(path, lines)

written = set()

def flush(path, lines):
    with open(path, "a" if path in written else "w", encoding="utf-8", newline="") as f:
        f.write("".join(lines))
    written.add(path)
    lines.clear()

if __name__ == "__main__":
    main()
