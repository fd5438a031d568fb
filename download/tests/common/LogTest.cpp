/*
 * Sends reports through the download layer's log helpers and reads them back from the log client's
 * own store. A StoredReports object has to exist before the first report, since its client
 * receives them; its Rows call waits until they are stored, then returns one table in the order of
 * writing. Information lands in the Flexible table and errors in the Send table, while a
 * LogCapture watches the engine's log beside them.
 */
#include "download/common/Log.h"

#include <gtest/gtest.h>

#include <vector>

#include "download/tests/common/StoredReports.h"
#include "engine/core/Log.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework::Download {
namespace {

using QV::Log::LogSendStrategy;
using test::StoredReport;

TEST(LogTest, EachHelperStoresItsRecordUnderItsCategoryAndLevel) {
    testsupport::TempFolder folder;
    test::StoredReports reports(folder.Path());
    engine::Log::SetConsoleEnabled(false);
    engine::LogCapture engineLog;

    Log::ReportInfo("CopyTempVersionFiles", "Init state copy files failed", false);
    // The last argument picks the level: true makes this an error row, while the same helper with
    // false above gives an information row.
    Log::ReportInfo("CopyTempDownloadFiles", "Delete previous updating version error x", true);
    Log::Error("list unreadable");
    Log::ReportResourceFailed("404 on a.bundle", "https://cdn1.test/");
    JsonDictionary fields;
    // The keys are set out of alphabetical order so that the stored text shows they keep the order
    // of insertion.
    fields.Set("zeta", 1);
    fields.Set("alpha", "x");
    fields.Set("mid", true);
    Log::ReportInfoByEvent("update_fail", fields, "error");
    Log::ReportInfoByEvent("update_ready", fields, "info");

    EXPECT_EQ((std::vector<StoredReport>{
                  {"info", "WDownload", "CopyTempVersionFiles", "Init state copy files failed"},
                  {"info", "WDownload", "ResourceUpdateFailed-https://cdn1.test/", "404 on a.bundle"},
                  {"info", "update_ready", "", R"({"zeta":1,"alpha":"x","mid":true})"},
              }),
              reports.Rows(LogSendStrategy::Flexible));
    EXPECT_EQ((std::vector<StoredReport>{
                  {"error", "WDownload", "CopyTempDownloadFiles", "Delete previous updating version error x"},
                  {"error", "WDownload", "Error", "list unreadable"},
                  {"error", "update_fail", "", R"({"zeta":1,"alpha":"x","mid":true})"},
              }),
              reports.Rows(LogSendStrategy::Send));
    // Log::Error goes two ways: into the store, as checked above, and into the engine log.
    EXPECT_TRUE(engineLog.Contains(engine::LogType::Error, "list unreadable"));
    engine::Log::SetConsoleEnabled(true);
}

TEST(LogTest, AnExceptionGoesToTheEngineLogOnly) {
    testsupport::TempFolder folder;
    test::StoredReports reports(folder.Path());
    engine::Log::SetConsoleEnabled(false);
    engine::LogCapture engineLog;
    Log::Exception(std::runtime_error("rename failed"));
    Log::ReportInfo("After", "", false);  // a later report: everything before it is stored once it is
    EXPECT_TRUE(engineLog.Contains(engine::LogType::Exception, "rename failed"));
    // The one row is the later report. Had the exception been reported too, it would have been
    // stored before it and counted here.
    EXPECT_EQ(1u, reports.OfType("WDownload").size());
    engine::Log::SetConsoleEnabled(true);
}

}  // namespace
}  // namespace QVFramework::Download
