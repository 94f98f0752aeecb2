#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Replaces folder/name through save once for each thing that the folder may hold under
// name + ".tmp", where writers once put their temporary file: a file of the game's, a
// link to a file outside, a folder. The target holds "previous" at mode 640 before each
// save; save writes it and checks what it wrote. Each thing beside it stays as it was,
// and so does the file outside; the target ends a regular file of mode 640 that no
// longer holds "previous", and nothing else is left in the folder.
void expectReplacedAlone(const std::string& folder, const std::string& name, const std::function<void()>& save);

} // namespace testsupport
