#include "tools/QuorvanePatch.h"

#include "core/AtomicTextFileWriter.h"
#include "core/HexParser.h"
#include "core/HexText.h"
#include "base/QuorvaneError.h"
#include "core/SecureFileAccess.h"
#include "base/ErrorCodes.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr std::string_view header = "QuorvanePatch 1";

[[noreturn]] void invalid(const char16_t* text)
{
    throw QuorvaneError::app(ErrorCode::patchInvalid, QString::fromUtf16(text));
}

// Line breaks are single UTF-16 units, and each is a character of its own
// (CR LF together are one): grapheme rules always break around controls and
// the line and paragraph separators.
bool isLineBreak(char16_t u) noexcept
{
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

char32_t scalarAt(QStringView text, qsizetype i) noexcept
{
    const char16_t u = text[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
        return QChar::surrogateToUcs4(u, text[i + 1].unicode());
    return u;
}

// The characters (extended grapheme clusters) of one line. ASCII text has no
// cluster of more than one unit inside a line, so it needs no segmentation.
class Characters {
public:
    explicit Characters(QStringView line) : line_(line)
    {
        ascii_ = std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (!ascii_)
            finder_.emplace(QTextBoundaryFinder::Grapheme, line.data(), line.size());
    }
    // The end of the character that starts at `position`.
    qsizetype end(qsizetype position)
    {
        if (ascii_)
            return position + 1;
        finder_->setPosition(position);
        const qsizetype next = finder_->toNextBoundary();
        return next < 0 || next > line_.size() ? line_.size() : next;
    }
    // A whitespace character is one whose first scalar has the White_Space property.
    bool isWhiteSpace(qsizetype position) const noexcept
    {
        return HexParser::isUnicodeWhiteSpace(scalarAt(line_, position));
    }
    qsizetype size() const noexcept { return line_.size(); }

private:
    QStringView line_;
    bool ascii_ = true;
    std::optional<QTextBoundaryFinder> finder_;
};

bool isBlank(QStringView line)
{
    Characters characters(line);
    for (qsizetype i = 0; i < line.size(); i = characters.end(i))
        if (!characters.isWhiteSpace(i))
            return false;
    return true;
}

QStringView trimmed(QStringView line)
{
    Characters characters(line);
    qsizetype first = -1, last = 0;
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype next = characters.end(i);
        if (!characters.isWhiteSpace(i)) {
            if (first < 0)
                first = i;
            last = next;
        }
        i = next;
    }
    return first < 0 ? QStringView() : line.mid(first, last - first);
}

struct Field {
    QStringView key;
    std::optional<QStringView> value;
};

// The key is the run of non-whitespace characters after any leading
// whitespace; the value is everything after the one whitespace character that
// ends it, unchanged.
Field field(QStringView line)
{
    Characters characters(line);
    qsizetype i = 0;
    while (i < line.size() && characters.isWhiteSpace(i))
        i = characters.end(i);
    const qsizetype keyStart = i;
    while (i < line.size() && !characters.isWhiteSpace(i))
        i = characters.end(i);
    Field result{line.mid(keyStart, i - keyStart), std::nullopt};
    if (i < line.size()) {
        const qsizetype valueStart = characters.end(i);
        if (valueStart < line.size())
            result.value = line.mid(valueStart);
    }
    return result;
}

// Keys compare with A-Z folded to a-z on both sides and no other folding.
bool keyEquals(QStringView key, std::string_view lowercase) noexcept
{
    if (key.size() != qsizetype(lowercase.size()))
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        char16_t u = key[i].unicode();
        if (u >= 'A' && u <= 'Z')
            u = char16_t(u + 32);
        if (u != char16_t(uint8_t(lowercase[size_t(i)])))
            return false;
    }
    return true;
}

} // namespace

void formatHexPatch(std::span<const uint8_t> bytes, qint64 offset, const ExportTextSink& sink)
{
    ExportTextBuffer buffer(sink);
    buffer.append("QuorvanePatch 1\nOFFSET 0x");
    buffer.advance(ExportTextBuffer::putHexOffset(buffer.tail(), offset));
    buffer.append("\nDATA ");
    buffer.endPiece();
    for (size_t done = 0; done < bytes.size();) {
        const size_t count = std::min(bytes.size() - done, size_t(QuorvanePatch::writerChunkBytes));
        char* out = buffer.tail();
        if (done > 0)
            *out++ = ' ';
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(out, uppercaseHexByteStrings.data(bytes[done + i]), 2);
            out[2] = ' ';
            out += 3;
        }
        // No space after the chunk's last byte.
        buffer.advance(out - 1);
        buffer.endPiece();
        done += count;
    }
    buffer.append('\n');
    buffer.flush();
}

qint64 writeHexPatch(std::span<const uint8_t> bytes, qint64 offset, const std::filesystem::path& destination,
    const std::vector<std::filesystem::path>& protectedPaths)
{
    AtomicTextFileWriter writer(destination, protectedPaths);
    formatHexPatch(bytes, offset, [&writer](std::string_view piece) { writer.writeText(piece); });
    writer.finish();
    return qint64(bytes.size());
}

QuorvanePatch parseQuorvanePatch(const QByteArray& bytes, int64_t maxFileBytes, int64_t maxDataBytes)
{
    // Stateless, so a sequence cut off at the end is an error; a leading
    // byte-order mark is kept as U+FEFF, which fails the header test.
    QStringDecoder decoder(QStringConverter::Utf8,
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw QuorvaneError::app(ErrorCode::patchNotUTF8, u"Patch file is not valid UTF-8 text."_s);

    std::vector<QStringView> lines;
    {
        const QStringView all(text);
        qsizetype start = 0, breaks = 0;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const char16_t u = all[i].unicode();
            if (!isLineBreak(u))
                continue;
            lines.push_back(all.mid(start, i - start));
            if (u == 0x0D && i + 1 < all.size() && all[i + 1].unicode() == 0x0A)
                ++i;
            start = i + 1;
            if (++breaks == 4)
                invalid(u"Patch contains more lines than the supported format.");
        }
        lines.push_back(all.mid(start));
    }
    std::erase_if(lines, [](QStringView line) { return isBlank(line); });
    if (lines.empty() || trimmed(lines.front()) != QLatin1StringView(header.data(), qsizetype(header.size())))
        invalid(u"Invalid or unsupported Quorvane patch header.");

    std::optional<int64_t> offset;
    bool dataSeen = false;
    std::optional<std::vector<uint8_t>> data;
    for (size_t l = 1; l < lines.size(); ++l) {
        const Field f = field(lines[l]);
        if (keyEquals(f.key, "offset")) {
            if (!offset && f.value)
                offset = HexParser::parseOffset(*f.value);
            else
                offset.reset();
            if (!offset)
                invalid(u"Patch must contain exactly one valid OFFSET field.");
        } else if (keyEquals(f.key, "data")) {
            if (dataSeen || !f.value)
                invalid(u"Patch must contain exactly one non-empty DATA field.");
            dataSeen = true;
            // Text that is not hex leaves the data absent; the end test reports it.
            data = HexParser::parseHexBytes(*f.value, maxDataBytes, maxFileBytes);
        } else {
            invalid(u"Patch contains an unsupported field.");
        }
    }
    if (!offset || *offset < 0 || !data || data->empty())
        invalid(u"Invalid Quorvane patch file.");
    return QuorvanePatch{*offset, std::move(*data)};
}

QuorvanePatch readQuorvanePatch(const std::filesystem::path& path, int64_t maxFileBytes, int64_t maxDataBytes)
{
    QByteArray bytes;
    try {
        bytes = SecureFileAccess::readData(path, maxFileBytes);
    } catch (const QuorvaneError& error) {
        if (error.is(QuorvaneError::appDomain, ErrorCode::fileTooLarge))
            throw QuorvaneError::app(ErrorCode::patchFileTooLarge, u"Patch file is too large to import safely."_s);
        throw;
    }
    return parseQuorvanePatch(bytes, maxFileBytes, maxDataBytes);
}
