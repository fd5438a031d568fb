// ObjectLuaConverter of a record with a 10,000-element int array and 1,000 nested records against a
// hand-written std::string writer of the same text. The first row times both and prints the ratio.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "frame/tools/converter/ObjectLuaConverter.h"

namespace bench {

struct Entry {
    int32_t id = 0;
    float weight = 0.0f;
    std::string name;
};
QV_DESCRIBE(Entry, id, weight, name)

struct Table {
    int32_t version = 3;
    std::vector<int32_t> values;
    std::vector<Entry> entries;
};
QV_DESCRIBE(Table, version, values, entries)

std::shared_ptr<const Table> MakeTable() {
    auto table = std::make_shared<Table>();
    // Runs from -5000 to 64993, so the writers meet both signs and numbers of one to five digits.
    for (int32_t i = 0; i < 10000; ++i) table->values.push_back(i * 7 - 5000);
    // Quarters are exact in binary, so the weights have short texts such as 0.75 for entry 3 and
    // 249.75 for entry 999.
    for (int32_t i = 0; i < 1000; ++i)
        table->entries.push_back({i, static_cast<float>(i) * 0.25f, "entry" + std::to_string(i)});
    return table;
}

// The longest int32_t text, -2147483648, has 11 characters, so the buffer always suffices and the
// error code of to_chars needs no look.
void Int(std::string& out, int32_t v) {
    char buffer[16];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// Without a format or precision, to_chars writes the shortest text that reads back as the same
// float: 0.25 stays 0.25 and 1.0 becomes 1.
void Float(std::string& out, float v) {
    char buffer[32];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// The same text, written by hand for this one record (its names need no escapes).
std::string HandWritten(const Table& t, std::string& out) {
    // The caller passes the same string on every pass, so the capacity grown on the first one can
    // be used again.
    out.clear();
    out.append("-- this file is auto generate by JsonToLua\nlocal tTable = {\n");
    out.append("    version = ");
    Int(out, t.version);
    out.append(",\n    values = {");
    for (int32_t v : t.values) {
        Int(out, v);
        // The last value gets a comma too, which Lua allows in a table, so the loop needs no
        // special case for the end.
        out.push_back(',');
    }
    out.append("},\n    entries = {\n");
    for (const Entry& e : t.entries) {
        out.append("        {\n            id = ");
        Int(out, e.id);
        out.append(",\n            weight = ");
        Float(out, e.weight);
        out.append(",\n            name = \"").append(e.name).append("\",\n        },\n");
    }
    out.append("    },\n}\nreturn tTable");
    // Returns a copy, so each call also pays for one new string of the full length while the
    // buffer stays with the caller.
    return out;
}

void BM_ObjectLuaConverter(benchmark::State& state) {
    const auto table = MakeTable();
    Converter::ObjectToLuaCfg cfg("cfg", "table.lua", table);
    cfg.luaTableName = "Table";
    std::string out;
    bench::TimeAgainst(
        state, [&] { benchmark::DoNotOptimize(Converter::ObjectLuaConverter::Convert(cfg)); },
        [&] { benchmark::DoNotOptimize(std::string(HandWritten(*table, out))); });
}
BENCHMARK(BM_ObjectLuaConverter)->UseManualTime();

void BM_HandWrittenWriter(benchmark::State& state) {
    const auto table = MakeTable();
    std::string out;
    Converter::ObjectToLuaCfg cfg("cfg", "table.lua", table);
    cfg.luaTableName = "Table";
    // Compares the two texts byte for byte before any timing. A change to the fields, their order
    // or the layout in HandWritten has to keep them equal, or this row reports an error instead of
    // a time. The other row makes no such check.
    if (HandWritten(*table, out) != Converter::ObjectLuaConverter::Convert(cfg)) {
        state.SkipWithError("the two writers disagree");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(std::string(HandWritten(*table, out)));
}
BENCHMARK(BM_HandWrittenWriter);

}  // namespace bench

BENCHMARK_MAIN();
