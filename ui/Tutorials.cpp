/*
 * Binds the header's two tutorial labels: each left press takes a tutorial's resource bytes,
 * writes them into the current run directory through OpenTutorial and hands the written file to
 * the desktop shell.
 */
#include "ui/Tutorials.h"

#include "core/FileAccess.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Resources.h"
#include "ui/RunState.h"
#include "ui/Toolkit.h"

namespace zk {

bool OpenTutorial(const std::filesystem::path& runDirectory, const char* fileName, std::string_view bytes) {
  // An empty directory would turn the file name into a path relative to the working directory.
  if (runDirectory.empty()) return false;
  const std::filesystem::path path = runDirectory / fileName;
  if (!ReplaceFileContents(path, bytes)) return false;
  GetDialogs().OpenWithShell(PathToProgramText(path));
  return true;
}

void BindTutorialLinks(QWidget* window) {
  const struct {
    const char* link;
    const char* file;
    const char* resource;
  } links[] = {{ctl::超级链接框2, kBeginnerTutorialFile, kBeginnerTutorialResource},
               {ctl::超级链接框3, kAdvancedTutorialFile, kAdvancedTutorialResource}};
  for (const auto& l : links) {
    Label* label = Control<Label>(window, l.link);
    // A window without this label just skips it.
    if (!label) continue;
    const char* file = l.file;
    const char* resource = l.resource;
    // The run directory is read at each press, not when binding, so a click follows the latest
    // run.
    QObject::connect(label, &Label::leftPressed, label,
                     [file, resource] { OpenTutorial(Runs().runDirectory, file, ResourceBytes(resource)); });
  }
}

}  // namespace zk
