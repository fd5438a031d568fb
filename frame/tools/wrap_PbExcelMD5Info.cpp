// How scripts see PbExcelMD5Info: made with QV.PbExcelMD5Info(), both fields read and written.
#include "binding/ClassBinder.h"
#include "frame/tools/PbExcelMD5.h"

namespace QV {

void WrapPbExcelMD5Info(binding::LuaEnv& env) {
    binding::ClassBinder<PbExcelMD5Info>(env, "QV.PbExcelMD5Info")
        .Constructor<>()
        .Property("filename", &PbExcelMD5Info::filename)
        .Property("Md5", &PbExcelMD5Info::Md5);
}

}  // namespace QV
