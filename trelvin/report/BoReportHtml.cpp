// BoReportHtml: the element writer. See BoReportHtml.h.
#include "BoReportHtml.h"

#include <algorithm>
#include <cstring>

#include "BoReportHead.inc"

const char *const BoHtmlHead = kReportHead;

// Text for HTML: the markup characters escaped and control characters replaced, cut to
// `limit` bytes with an ellipsis.
std::string BoHtmlEscape(std::string_view text, size_t limit) {
  std::string out;
  // The limit counts input bytes, not output bytes, so escapes can make the result longer: "a<b"
  // with limit 2 gives "a&lt;" and then the ellipsis.
  const size_t shown = std::min(text.size(), limit);
  out.reserve(shown);
  for (size_t i = 0; i < shown; i++) {
    const char c = text[i];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // The unsigned cast lets bytes 0x80 and above (UTF-8 sequences) pass unchanged; tab and
        // newline fall below 0x20 and are replaced too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += "\xEF\xBF\xBD";  // U+FFFD
        } else {
          out += c;
        }
    }
  }
  if (shown < text.size()) out += "\xE2\x80\xA6";  // an ellipsis
  return out;
}

void BoHtmlFlush(BoHtml *self) {
  // After one failed write, ok stays false and later flushes skip writing but still empty the
  // buffer, so memory stays bounded.
  if (self->ok && !self->buffer.empty() &&
      std::fwrite(self->buffer.data(), 1, self->buffer.size(), self->out) !=
          self->buffer.size())
    self->ok = false;
  self->buffer.clear();
}

void BoHtmlRaw(BoHtml *self, std::string_view markup) {
  self->buffer.append(markup);
  // Markup is sent in blocks of at least 65536 bytes; whatever is left stays buffered until the
  // caller's own final BoHtmlFlush.
  if (self->buffer.size() >= (1 << 16)) BoHtmlFlush(self);
}

void BoHtmlTag(BoHtml *self, const char *tag, BoHtmlAttrs attrs, bool empty) {
  BoHtmlRaw(self, "<");
  BoHtmlRaw(self, tag);
  // Only the value is escaped; the attribute name goes out raw, so it must come from fixed code.
  for (const auto &[name, value] : attrs) {
    BoHtmlRaw(self, " ");
    BoHtmlRaw(self, name);
    BoHtmlRaw(self, "=\"");
    BoHtmlRaw(self, BoHtmlEscape(value));
    BoHtmlRaw(self, "\"");
  }
  BoHtmlRaw(self, empty ? "/>" : ">");
}

void BoHtmlOpen(BoHtml *self, const char *tag, BoHtmlAttrs attrs) {
  BoHtmlTag(self, tag, attrs, false);
}

void BoHtmlClose(BoHtml *self, const char *tag) {
  BoHtmlRaw(self, "</");
  BoHtmlRaw(self, tag);
  BoHtmlRaw(self, ">");
}

// An element without content: `<tag .../>` (SVG) or `<tag ...></tag>`.
void BoHtmlEmpty(BoHtml *self, const char *tag, BoHtmlAttrs attrs, bool svg) {
  // With svg false, an element such as a div is written as `<div></div>`, since HTML does not
  // close it by `/>`.
  BoHtmlTag(self, tag, attrs, svg);
  if (!svg) BoHtmlClose(self, tag);
}

void BoHtmlText(BoHtml *self, std::string_view text, size_t limit) {
  BoHtmlRaw(self, BoHtmlEscape(text, limit));
}

void BoHtmlLeaf(BoHtml *self, const char *tag, BoHtmlAttrs attrs, std::string_view text,
                size_t limit) {
  BoHtmlOpen(self, tag, attrs);
  BoHtmlText(self, text, limit);
  BoHtmlClose(self, tag);
}

std::string BoHtmlPathHref(const std::string &path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Letters, digits and this set pass as they are, so '/' still separates folders, while space,
    // '%', '?' and '#' are encoded: byte 0x20 becomes "%20", and 0xC3 becomes "%C3".
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::strchr("-._~/!$&'()*+,;=:@", c) != nullptr) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}
