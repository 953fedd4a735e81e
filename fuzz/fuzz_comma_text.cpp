// Comma text (DownLst.dat lines, search replies) and the search reply's result lines.
#include "FuzzSupport.h"
#include "common/CommaText.h"
#include "share/SearchResult.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QList<QByteArray> items = CommaText::split(input);
    (void)CommaText::value(items, "tamanio");
    if (!items.isEmpty())
        (void)CommaText::value(items, items.front().left(items.front().indexOf('=')));
    // Written with the quotes around whole items, any list reads back as itself.
    if (CommaText::split(CommaText::join(items, CommaText::Quote::WholeItem)) != items)
        __builtin_trap();
    (void)CommaText::join(items, CommaText::Quote::Value);

    for (const QByteArray& line : SearchResult::replyLines(input)) {
        try {
            (void)SearchResult::fromReplyLine(line);
        } catch (const std::invalid_argument&) {
            // a size that is not a number: the line is refused, as the result list does
        }
    }
    return 0;
}
