// Bulk GB18030 conversion of the common codes: ASCII and the two-byte codes that
// make up nearly all Chinese text, and on the way back every character of the BMP
// that has a code. Whatever else turns up (an invalid byte, a four-byte code, a
// character beyond the BMP, a byte escape) is left to the caller's per-character
// path: each function stops at the block that holds it. Processors with AVX-512
// take wide vectors; others a portable loop without unpredictable branches.
#pragma once

#include <cstddef>

namespace zk::gb18030 {

// Decodes whole 64-byte blocks of p[i..n) into d while every character of the block
// is ASCII or a two-byte code, and advances i and d past them. A block needs
// i + 65 <= n (its last code may end one byte past it); d needs room for 64
// characters beyond what it is given. Characters come out below U+D800 or in
// [U+E000, U+10FF80): the top of plane 16 is left to the caller.
void DecodeCommon(const unsigned char* p, std::size_t n, std::size_t& i, char32_t*& d);

// Encodes sixteen characters at a time while each has a code of at most four bytes
// within the BMP (byte escapes excepted), and advances c and d past them; d needs
// room for 64 bytes beyond what it is given.
void EncodeCommon(const char32_t*& c, const char32_t* end, char*& d);

// Whether the wide-vector kernels are in use; `allow` false makes every later call
// take the portable ones (tests compare the two).
bool UseWideVectors(bool allow);

}  // namespace zk::gb18030
