#pragma once
// A data asset of file names and MD5 digests: of protocol-buffer schema files and of spreadsheet exports.
// Nothing in the client reads it; the scripts make and fill PbExcelMD5Info records.

#include <string>
#include <vector>

namespace QV {

struct PbExcelMD5Info {
    std::string filename;
    std::string Md5;
};

struct PbExcelMD5 {
    std::vector<PbExcelMD5Info> pbmd5list;
    std::vector<PbExcelMD5Info> excelmd5list;
};

}  // namespace QV
