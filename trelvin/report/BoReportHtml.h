// BoReportHtml: the small element writer every page of the report is written through.
// It escapes every text and attribute value it is given, so an input's bytes (a joint
// name, a path) can only ever be text; the markup is built in a buffer that goes to the
// file in blocks. The pages' fixed head (styles, the Content-Security-Policy that lets
// nothing run or load) is BoReportHead.html, embedded at build time as BoHtmlHead.
#ifndef TRELVIN_BOREPORTHTML_H
#define TRELVIN_BOREPORTHTML_H

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

typedef struct BoHtml {
  FILE *out;
  std::string buffer;
  bool ok = true;
} BoHtml;

using BoHtmlAttrs = std::initializer_list<std::pair<const char *, std::string>>;

// The fixed head of every page: from <meta charset> to the end of the styles.
extern const char *const BoHtmlHead;

// Text for HTML: '&', '<', '>', '"' and '\'' escaped and control characters replaced by
// U+FFFD, cut to `limit` bytes with an ellipsis.
std::string BoHtmlEscape(std::string_view text, size_t limit = std::string::npos);

// Writes the buffer to the file.
void BoHtmlFlush(BoHtml *self);

// Markup as it is: for the fixed parts only, never for an input's bytes.
void BoHtmlRaw(BoHtml *self, std::string_view markup);

// `<tag attrs...>` with each value escaped; `empty` closes it as `/>` (SVG).
void BoHtmlTag(BoHtml *self, const char *tag, BoHtmlAttrs attrs, bool empty);
void BoHtmlOpen(BoHtml *self, const char *tag, BoHtmlAttrs attrs = {});
void BoHtmlClose(BoHtml *self, const char *tag);

// An element without content: `<tag .../>` (SVG) or `<tag ...></tag>`.
void BoHtmlEmpty(BoHtml *self, const char *tag, BoHtmlAttrs attrs, bool svg = true);

// Escaped text, cut to `limit` bytes.
void BoHtmlText(BoHtml *self, std::string_view text, size_t limit = std::string::npos);

// `<tag attrs>text</tag>`.
void BoHtmlLeaf(BoHtml *self, const char *tag, BoHtmlAttrs attrs, std::string_view text,
                size_t limit = std::string::npos);

// `href` for a relative path: each byte that a URL path cannot hold as it is
// percent-encoded ("take 1.dat.html" gives "take%201.dat.html").
std::string BoHtmlPathHref(const std::string &path);

#endif
