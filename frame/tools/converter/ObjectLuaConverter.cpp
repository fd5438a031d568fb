/*
 * Assembles the text of a Lua module from a record and escapes strings for it. Convert checks the
 * configuration, then lets the source type's write function append the fields between a fixed
 * opening and closing, all in one shared buffer.
 */
#include "frame/tools/converter/ObjectLuaConverter.h"

#include "engine/core/Log.h"

namespace Converter {

namespace detail {

void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    size_t plain = 0;  // start of the run of bytes that need no escape
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so bytes from 0x80 up, such as those of UTF-8 text, do not compare as negative
        // and get escaped.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) continue;
        // Flushes the plain run before the escape. For a"b, "a" is copied at index 1, plain moves
        // to 2, and "b" follows after the loop.
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default: {
                // Three digits, so a following digit cannot join the escape.
                const char escape[] = {'\\', static_cast<char>('0' + c / 100),
                                       static_cast<char>('0' + c / 10 % 10), static_cast<char>('0' + c % 10)};
                out.append(escape, sizeof escape);
            }
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out.push_back('"');
}

}  // namespace detail

bool ObjectToLuaCfg::CheckValid() const {
    if (!obj) {
        engine::Log::Error("[ObjectToLuaCfg CheckValid] 数据源不存在！");
        return false;
    }
    if (sourceObjectType == nullptr) {
        engine::Log::Error("[ObjectToLuaCfg CheckValid] 数据源的类型名错误！");
        return false;
    }
    return true;
}

std::string ObjectLuaConverter::Convert(const ObjectToLuaCfg& cfg) {
    // Cleared before the check, so no text of an earlier conversion remains after a failure.
    luafile.clear();
    if (!cfg.CheckValid()) return {};
    luafile.append("-- this file is auto generate by JsonToLua\n");
    luafile.append("local t").append(cfg.luaTableName).append(" = {\n");
    // Level 1 indents the fields by four spaces inside the outer table.
    cfg.sourceObjectType->write(cfg.obj.get(), 1, luafile);
    luafile.append("}\nreturn t").append(cfg.luaTableName);
    return luafile;
}

}  // namespace Converter
