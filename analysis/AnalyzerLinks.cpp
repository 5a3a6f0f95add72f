// Layer 2: multiple-frame operation per link, I-frame retransmissions,
// REJ, FRMR, DM, and TEI management.

#include "AnalyzerState.h"

#include <cstring>
#include <string>

namespace {

constexpr uint8_t kSabme = 0x6F;
constexpr uint8_t kDisc = 0x43;
constexpr uint8_t kUa = 0x63;
constexpr uint8_t kDm = 0x0F;
constexpr uint8_t kFrmr = 0x87;
constexpr uint8_t kRejFunction = 2;

constexpr uint8_t kTeiDenied = 3;
constexpr uint8_t kTeiCheckRequest = 4;
constexpr uint8_t kTeiRemove = 6;

// Eight octets a step: I frames are hashed on every row that carries one.
uint64_t Digest(const uint8_t* octets, uint32_t length)
{
    uint64_t hash = 0xcbf29ce484222325ull ^ length;
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, octets + i, 8);
        hash = (hash ^ word) * 0x100000001b3ull;
        hash ^= hash >> 29;
    }
    for (; i < length; ++i)
        hash = (hash ^ octets[i]) * 0x100000001b3ull;
    return hash;
}

} // namespace

// Counts calls on this TEI that are not offers and are not in the Null state.
int TAnalyzer::TState::CallsOnLink(uint8_t tei) const
{
    int count = 0;
    for (const TCall& call : calls)
        if (call.tei == tei && !call.offer && call.state != TCallState::Null)
            ++count;
    return count;
}

bool TAnalyzer::TState::Layer2()
{
    const TFrameView& v = view;
    // SAPI 0 links sit at the TEI's index; every other SAPI shares one slot per TEI from 128 on.
    TLink& link = links[(v.sapi == 0 ? 0 : 128) + v.tei];
    const TFindingPlace place = TFindingPlace::Link(v.tei);
    using TMode = TLink::TMode;
    if (v.kind == TFrameKind::I) {
        if (link.mode == TMode::Unknown)
            link.mode = TMode::Up;
        // I frames are commands: C/R tells whose.
        TSentFrames& sent = link.sent[v.commandResponse ? 1 : 0];
        if (v.hasReceiveNumber)
            link.sent[v.commandResponse ? 0 : 1].Acknowledge(v.receiveNumber);
        const uint32_t header = 4;
        const uint64_t digest = fields->frameLength > header
                                    ? Digest(fields->frame + header, fields->frameLength - header)
                                    : 0;
        for (int i = 0; i < TSentFrames::kKept; ++i) {
            // The same N(S) with the same content among the kept frames is a retransmission.
            // Returning false keeps its message from reaching the call analysis.
            if (sent.used[i] && sent.sendNumber[i] == v.sendNumber && sent.digest[i] == digest) {
                EmitHere(TCheck::Retransmission, place,
                         "I frame N(S)=" + std::to_string(v.sendNumber) + " sent again (retransmission)");
                return false;
            }
        }
        sent.sendNumber[sent.next] = v.sendNumber;
        sent.digest[sent.next] = digest;
        sent.used[sent.next] = true;
        // The kept frames form a ring that overwrites its oldest entry.
        sent.next = (sent.next + 1) % TSentFrames::kKept;
        return true;
    }
    if (v.kind == TFrameKind::S) {
        // Commands and responses share the C/R bit's values the other way
        // round: whose a supervisory frame is, the row's direction says.
        if (v.hasReceiveNumber && (rowDirection == 'T' || rowDirection == 'R'))
            link.sent[rowDirection == 'R' ? 0 : 1].Acknowledge(v.receiveNumber);
        if (((v.control >> 2) & 3) == kRejFunction)
            EmitHere(TCheck::Reject, place,
                     "REJ asks for the I frames from N(R)=" + std::to_string(v.receiveNumber) + " again");
        return true;
    }
    if (v.kind != TFrameKind::U)
        return true;
    // Masking with 0xEF clears the P/F bit so that commands compare equal whether it is set or
    // not.
    const uint8_t u = v.control & 0xEF;
    if (u == kSabme) {
        // A SABME on a link already up and carrying calls is reported. Both sent histories are
        // cleared, so frames numbered afresh are not taken for retransmissions.
        if (link.mode == TMode::Up && v.sapi == 0) {
            if (const int carried = CallsOnLink(v.tei); carried > 0)
                EmitHere(TCheck::LinkResetWithCalls, place,
                         "SABME re-establishes the link of TEI " + std::to_string(v.tei) + " while it carries "
                             + std::to_string(carried) + (carried == 1 ? " call" : " calls"));
        }
        link.establishing = true;
        link.sent[0].Clear();
        link.sent[1].Clear();
    } else if (u == kUa) {
        // A UA counts only while a SABME is pending, so a UA answering a DISC changes nothing.
        if (link.establishing) {
            if (link.mode != TMode::Up)
                EmitHere(TCheck::LinkUp, place, "link of TEI " + std::to_string(v.tei) + " established");
            link.mode = TMode::Up;
            link.establishing = false;
        }
    } else if (u == kDisc) {
        if (link.mode != TMode::Down)
            EmitHere(TCheck::LinkDown, place, "link of TEI " + std::to_string(v.tei) + " released (DISC)");
        link.mode = TMode::Down;
        link.establishing = false;
        link.sent[0].Clear();
        link.sent[1].Clear();
    } else if (u == kDm) {
        // A DM that answers a pending SABME is not reported; the link is marked down either way.
        if (link.mode == TMode::Up && !link.establishing)
            EmitHere(TCheck::DisconnectedModeInMultipleFrame, place,
                     "DM while the link of TEI " + std::to_string(v.tei) + " is in multiple-frame operation");
        link.mode = TMode::Down;
        link.establishing = false;
    } else if (u == kFrmr) {
        EmitHere(TCheck::FrameReject, place, "FRMR: a frame was rejected that sending again cannot recover");
    }
    return true;
}

void TAnalyzer::TState::TeiManagement()
{
    const TFrameView& v = view;
    if (!v.hasTeiMessage)
        return;
    const std::string ai = std::to_string(v.teiAction);
    // The place takes the action indicator's low seven bits, while the text shows the whole value.
    const TFindingPlace place = TFindingPlace::Link(v.teiAction & 0x7F);
    if (v.teiMessage == kTeiDenied)
        EmitHere(TCheck::TeiDenied, place, "TEI identity request denied (Ai=" + ai + ")");
    else if (v.teiMessage == kTeiCheckRequest)
        EmitHere(TCheck::TeiCheck, place, "TEI check request (Ai=" + ai + ")");
    else if (v.teiMessage == kTeiRemove)
        EmitHere(TCheck::TeiRemoved, place, "TEI " + ai + " removed");
}
