#pragma once

#include "search/SearchModel.h"
#include "search/SearchRequest.h"

#include <cstdint>
#include <optional>
#include <vector>

// The replace text of the request as the bytes that replace an occurrence of a
// candidate of the kind: encoded the way that candidate was (the same width,
// byte order and text encoding), so an integer found as a 2-byte big-endian
// value is replaced by one. Empty bytes delete the occurrence. None when the
// text cannot be encoded so:
// - integer: not an integer, or the value fits the width neither signed nor
//   unsigned (a signed value is tried with the candidate's signedness first);
// - floating: not one whole finite number in the C locale, or out of range at width 4;
// - raw in text mode: the untrimmed text not representable in the encoding, or too long;
// - raw in hex mode: not hex bytes (an empty text deletes).
// Every mode but text trims the text first; limits count Unicode scalars.
// Pure; any thread.
std::optional<std::vector<uint8_t>> replacementBytes(const SearchRequest& request, const SearchCandidateKind& kind);
