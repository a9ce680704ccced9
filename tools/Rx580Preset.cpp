#include "tools/Rx580Preset.h"

#include "core/ByteSearch.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Rx580Preset {

std::vector<Replacement> replacements(std::span<const uint8_t> image)
{
    std::vector<uint8_t> copy(image.begin(), image.end());
    std::vector<Replacement> made;
    for (int r = 0; r < int(rules.size()); ++r) {
        const Rule& rule = rules[size_t(r)];
        int64_t from = 0;
        while (const auto at = ByteSearch::linearIndex(rule.find, copy, from)) {
            std::copy(rule.replace.begin(), rule.replace.end(), copy.begin() + *at);
            made.push_back({*at, r});
            from = *at + int64_t(rule.find.size());
        }
    }
    return made;
}

QString passText(const std::vector<Replacement>& made, bool validated)
{
    QString text;
    if (!validated) {
        text = u"Preset validation failed."_s;
    } else {
        for (int r = 0; r < int(rules.size()); ++r) {
            const auto n = std::count_if(made.begin(), made.end(), [r](const Replacement& m) { return m.rule == r; });
            if (r > 0)
                text += u'\n';
            text += QString::fromUtf16(rules[size_t(r)].name) + u": "_s + QString::number(n) + u" replacement(s)"_s;
        }
    }
    return text + u"\n\nTotal: "_s + QString::number(validated ? qsizetype(made.size()) : 0) + u" replacement(s)"_s;
}

} // namespace Rx580Preset
