#pragma once
// The log client as the connection library's report sink: every network report (connect failures and
// successes, "DNS" records, "WNet" notices) becomes a log client record.

namespace QV::Log {

// Installs the sink process-wide (NetReportSink::Install). Call once the log client runs; reports made
// before go to the client log.
void InstallWLogClientReportSink();

}  // namespace QV::Log
