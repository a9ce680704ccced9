#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The message a second launch sends to the running instance, and its receipt.
//
// Frame: u32 big-endian payload length N (1 ≤ N ≤ maximumPayloadBytes), then N bytes.
// Payload: "QVPR", u16 version, u8 kind, u32 count, then count times a u32
// length L and L raw path bytes; nothing after the last path. Paths are raw
// bytes (Linux names need not be UTF-8), absolute and free of NUL.
// Receipt: one byte, accepted or refused.
namespace ForwardingProtocol {

inline constexpr uint16_t version = 1;
inline constexpr uint32_t maximumPayloadBytes = 1'048'576;
inline constexpr uint32_t maximumPathCount = 4'096;
inline constexpr uint32_t maximumPathBytes = 4'095;
inline constexpr int frameHeaderBytes = 4;

enum class Kind : uint8_t { Open = 1, Reopen = 2 };
enum class Receipt : uint8_t { Accepted = 0, Refused = 1 };

struct Message {
    Kind kind = Kind::Reopen;
    std::vector<std::string> paths;
    friend bool operator==(const Message&, const Message&) = default;
};

// A path the protocol carries: 1 to maximumPathBytes bytes, starting with "/", no NUL.
bool isAcceptablePath(const std::string& path);

// The whole frame, or none when the message breaks a limit (an open without
// paths or with too many, a reopen with paths, a path that is not acceptable,
// a payload over the limit). Nothing is ever truncated.
std::optional<QByteArray> encode(const Message& message);

// Strict parse of one payload (without the frame header).
std::optional<Message> decodePayload(QByteArrayView payload);

// What the bytes received so far hold.
enum class FrameStatus { Incomplete, Complete, Invalid };
struct FrameState {
    FrameStatus status = FrameStatus::Incomplete;
    // The payload once Complete.
    QByteArrayView payload;
};
// Invalid as soon as the header announces a length out of bounds, or more
// bytes arrived than the frame holds.
FrameState frameState(QByteArrayView received);

} // namespace ForwardingProtocol
