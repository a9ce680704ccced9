/*
 * Writes and parses the length-prefixed messages that pass between two launches. encode checks a
 * message against the limits before it builds the frame. On the receiving side frameState judges
 * the bytes gathered so far, and the payload it yields once Complete is what decodePayload parses.
 * Both directions share isAcceptablePath and the big-endian helpers, so they agree on which paths
 * are valid.
 */
#include "app/ForwardingProtocol.h"

#include <cstring>

namespace ForwardingProtocol {

namespace {

constexpr char magic[4] = {'Q', 'V', 'P', 'R'};
// Magic, version, kind and count make 11 bytes, which is also the whole payload of a reopen.
constexpr qsizetype fixedPayloadBytes = 4 + 2 + 1 + 4;

void appendU32(QByteArray& out, uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

uint32_t readU32(const char* p)
{
    // Plain char may be signed; without the cast a byte such as 0xFF would widen to 0xFFFFFFFF and
    // spoil the higher bytes.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | uint32_t(u[3]);
}

} // namespace

bool isAcceptablePath(const std::string& path)
{
    return !path.empty() && path.size() <= maximumPathBytes && path.front() == '/'
        && path.find('\0') == std::string::npos;
}

std::optional<QByteArray> encode(const Message& message)
{
    if (message.kind == Kind::Open) {
        if (message.paths.empty() || message.paths.size() > maximumPathCount)
            return std::nullopt;
    } else if (message.kind == Kind::Reopen) {
        if (!message.paths.empty())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    uint64_t payloadBytes = fixedPayloadBytes;
    for (const std::string& path : message.paths) {
        if (!isAcceptablePath(path))
            return std::nullopt;
        payloadBytes += 4 + path.size();
    }
    // The limits on count and path length do not imply this one: 4096 paths of 4095 bytes would
    // need over 16 million bytes.
    if (payloadBytes > maximumPayloadBytes)
        return std::nullopt;

    QByteArray frame;
    frame.reserve(qsizetype(frameHeaderBytes + payloadBytes));
    appendU32(frame, uint32_t(payloadBytes));
    frame.append(magic, 4);
    frame.append(char(version >> 8));
    frame.append(char(version & 0xFF));
    frame.append(char(message.kind));
    appendU32(frame, uint32_t(message.paths.size()));
    for (const std::string& path : message.paths) {
        appendU32(frame, uint32_t(path.size()));
        frame.append(path.data(), qsizetype(path.size()));
    }
    return frame;
}

std::optional<Message> decodePayload(QByteArrayView payload)
{
    if (payload.size() < fixedPayloadBytes || payload.size() > qsizetype(maximumPayloadBytes))
        return std::nullopt;
    const char* p = payload.data();
    const char* const end = p + payload.size();
    if (std::memcmp(p, magic, 4) != 0)
        return std::nullopt;
    p += 4;
    const uint16_t messageVersion = uint16_t((uint8_t(p[0]) << 8) | uint8_t(p[1]));
    p += 2;
    if (messageVersion != version)
        return std::nullopt;
    const uint8_t kind = uint8_t(*p++);
    const uint32_t count = readU32(p);
    p += 4;

    Message message;
    if (kind == uint8_t(Kind::Open)) {
        if (count < 1 || count > maximumPathCount)
            return std::nullopt;
        message.kind = Kind::Open;
    } else if (kind == uint8_t(Kind::Reopen)) {
        if (count != 0)
            return std::nullopt;
        message.kind = Kind::Reopen;
    } else {
        return std::nullopt;
    }
    // The count is at most maximumPathCount by now, so a bad value cannot cause a huge
    // reservation.
    message.paths.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (end - p < 4)
            return std::nullopt;
        const uint32_t length = readU32(p);
        p += 4;
        // The length is compared with the bytes left before p moves, so p never passes end.
        if (length < 1 || length > maximumPathBytes || uint64_t(end - p) < length)
            return std::nullopt;
        std::string path(p, length);
        p += length;
        if (!isAcceptablePath(path))
            return std::nullopt;
        message.paths.push_back(std::move(path));
    }
    if (p != end)
        return std::nullopt;
    return message;
}

FrameState frameState(QByteArrayView received)
{
    if (received.size() < frameHeaderBytes)
        return {};
    const uint32_t length = readU32(received.data());
    if (length < 1 || length > maximumPayloadBytes)
        return {FrameStatus::Invalid, {}};
    // A header announcing 11 makes the total 15: with 14 bytes the frame is Incomplete, with 15
    // Complete, with 16 Invalid.
    const qsizetype total = frameHeaderBytes + qsizetype(length);
    if (received.size() < total)
        return {};
    if (received.size() > total)
        return {FrameStatus::Invalid, {}};
    // The payload is a view into received, so it must be used before that buffer changes or goes
    // away.
    return {FrameStatus::Complete, received.sliced(frameHeaderBytes, length)};
}

} // namespace ForwardingProtocol
