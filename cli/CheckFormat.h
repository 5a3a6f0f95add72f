#pragma once
// How vessik-cli check (and trace --check) write findings, calls and the
// summary: as lines or as JSON Lines.

#include "Analyzer.h"
#include "ByteBuffer.h"

// "12<TAB>12:00:00,100<TAB>warning<TAB>q931.message_in_wrong_state<TAB>CONNECT received in state U0 Null"
// ("-" for a row without time), line break included.
void AppendFindingLine(TByteBuffer& out, const TFinding& finding);
// {"number": 12, "time": "12:00:00,100", "severity": "warning", "group": "sequence",
//  "key": "...", "text": "...", "call": {"call_ref": 1, "flag": 0, "tei": 64}}
// (call: {"tei": 64} for a link, null for neither; time null when unknown)
void AppendFindingJson(TByteBuffer& out, const TFinding& finding);

// "call 1/0 TEI 64" and the call's verdict ("answered, cause 16 (normal clearing)").
void AppendCallLine(TByteBuffer& out, const TCallVerdict& call);
void AppendCallJson(TByteBuffer& out, const TCallVerdict& call);

void AppendSummaryLines(TByteBuffer& out, const TAnalysisSummary& summary);
void AppendSummaryJson(TByteBuffer& out, const TAnalysisSummary& summary);
