// How scripts see ByteUtil. Byte arrays are Lua strings, which cannot change: SetIntToBytesArray returns
// the changed array rather than changing the one passed.
#include "frame/util/ByteUtil.h"

#include <string>
#include <vector>

#include "binding/ClassBinder.h"

namespace QV {

void WrapByteUtil(binding::LuaEnv& env) {
    binding::ClassBinder<ByteUtil>(env, "ByteUtil")
        .StaticFunction("CreateBytesArray", &ByteUtil::CreateBytesArray)
        .StaticFunction("SetIntToBytesArray",
                        [](std::string bytes, int index, int value) {
                            ByteUtil::SetIntToBytesArray(bytes, index, value);
                            return bytes;
                        })
        .StaticFunction("GetBytesLength", &ByteUtil::GetBytesLength)
        .StaticFunction("GetIntFromBytesArray", &ByteUtil::GetIntFromBytesArray)
        .StaticFunction("IsBitOne", &ByteUtil::IsBitOne)
        .StaticFunction("SetBitToOne", &ByteUtil::SetBitToOne)
        .StaticFunction("SetBits", &ByteUtil::SetBits)
        .StaticFunction("GetBits", &ByteUtil::GetBits)
        .StaticFunction("GetUTF8Bytes", &ByteUtil::GetUTF8Bytes)
        .StaticFunction("GetUTF8Str", &ByteUtil::GetUTF8Str)
        .StaticFunction("BitArrayToByteArray", &ByteUtil::BitArrayToByteArray);
}

}  // namespace QV
