/*
 * Gives the file-path download an empty body: a call starts nothing and raises no event.
 */
#include "download/http/DownloadBaseAgentHelper.h"

namespace QVFramework::Download {

void DownloadBaseAgentHelper::Download(const std::string& /*downloadUri*/, const std::any& /*userData*/,
                                       const std::string& /*filePath*/) {}

}  // namespace QVFramework::Download
