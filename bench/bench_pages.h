/*
 * Builds HTML text in memory for benchmarks, appending numbered blocks of markup until the
 * requested size is reached and then cutting the result to exactly that many bytes.
 */
#pragma once

#include <cstddef>
#include <string>

namespace qm::bench {

// A tag-dense page of `size` bytes: posts with links, entities, comments and images.
inline std::string tagDensePage(std::size_t size)
{
    std::string page = "<html><head><title>Bench page</title>\n"
                       "<meta name=\"description\" content=\"A tag-dense page\">\n</head><body>\n";
    for (std::size_t i = 0; page.size() < size; ++i) {
        const std::string n = std::to_string(i);
        page +=
            "<div class=\"post\"><h2><a href=\"http://example.test/p/" + n + ".html\">Post " + n +
            "</a></h2>\n  <p>Some <b>bold</b> &amp; <i>italic</i> text&nbsp;here.  <span class='x'>more</span></p>\n"
            "  <!-- note " +
            n + " -->\n  <ul><li><a href='/tag/" + n +
            ".htm'>tag</a></li>"
            "<li><a href=\"page.php?id=" +
            n +
            "\">page</a></li></ul>\n"
            "  <img src=\"/img/" +
            n + ".png\" alt=\"a &gt; b\">\r\n</div>\n";
    }
    // Drops the overshoot of the last block, so the text can stop inside a tag; a size below the
    // fixed head skips the loop and keeps just the head's first bytes.
    page.resize(size);
    return page;
}

}  // namespace qm::bench
