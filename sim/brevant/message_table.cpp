/*
 * Looks a writer message up in a fixed table by its English text and hands back the wording for
 * the chosen language. The language is checked first, so an unknown one gives nothing even for a
 * text the table holds.
 */
#include "brevant/message_table.h"

namespace sim {

namespace {

struct Translation {
  std::u16string_view english;
  std::u16string_view simplified;
  std::u16string_view traditional;
};

constexpr Translation kTable[] = {
    {u"Chip not found in socket", u"插座中未检测到芯片", u"插座中未偵測到晶片"},
    {u"Programming failed", u"烧录失败", u"燒錄失敗"},
    {u"Verify failed", u"校验失败", u"校驗失敗"},
    {u"Chip lock failed", u"芯片上锁失败", u"晶片上鎖失敗"},
    {u"Download failed", u"下载失败", u"下載失敗"},
    {u"No image downloaded", u"尚未下载烧录档", u"尚未下載燒錄檔"},
    {u"Writer not responding", u"烧录器无响应", u"燒錄器無回應"},
    {u"Writer in use by another program", u"烧录器正被其他程序使用", u"燒錄器正被其他程式使用"},
    {u"Socket worn", u"插座已磨损", u"插座已磨損"},
};

}  // namespace

std::optional<std::u16string> TranslateWriterMessage(std::u16string_view text, std::u16string_view language) {
  bool simplified = language == u"Simplified Chinese";
  bool traditional = language == u"Traditional Chinese";
  if (!simplified && !traditional && language != u"English") return std::nullopt;
  for (const Translation& t : kTable) {
    // The comparison is exact: "verify failed" does not match "Verify failed" and comes back
    // untranslated.
    if (t.english == text) {
      return std::u16string(simplified ? t.simplified : traditional ? t.traditional : t.english);
    }
  }
  return std::u16string(text);
}

}  // namespace sim
