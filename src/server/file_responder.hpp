#pragma once
// Answers from the built-in files: lookup key, content type, cache policy and headers.
#include "assets/asset_provider.hpp"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/span_body.hpp>
#include <string_view>

namespace quib::server {

// An answer whose body (if any) is bytes that outlive it: a built-in file or a constant.
using StaticAnswer = boost::beast::http::response<boost::beast::http::span_body<const char>>;

// An answer with a status and nothing else: no body, no headers of its own.
StaticAnswer empty_answer(boost::beast::http::status status);

// The Content-Type of a lookup key, from the text after its last ".".
std::string_view content_type_for(std::string_view key);

// The answer for a GET (head_only false) or HEAD (head_only true) of a path, without its query.
StaticAnswer serve_asset(const AssetProvider& assets, std::string_view path, bool head_only);

} // namespace quib::server
