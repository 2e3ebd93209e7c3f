#pragma once

// The line reader of `urls import`, on its own so it can be tried with any bytes.

#include <cstddef>
#include <cstdio>
#include <string>

#include "urls/url_lists.h"

namespace qm {

// Lines as a text stream's getline into a 1024-byte buffer cuts them: a line feed ends a
// line and is dropped; after 1023 bytes a following line feed is still taken, anything
// else ends the import once this line has been used.
class LineReader {
public:
    explicit LineReader(std::FILE* f) : f_(f) {}
    bool good() const { return good_; }
    // The 1-based number of the line last returned.
    std::size_t lineNumber() const { return lines_; }
    // True when the import stopped at a line longer than kMaxImportLine.
    bool cut() const { return cut_; }

    // After a cut: how many lines follow the cut one (they were not read). The cut line runs
    // on to its line feed; a last line without a line feed counts too.
    std::size_t countRest()
    {
        std::size_t rest = 0;
        bool pastCutLine = false;
        bool open = false;  // text after the last line feed
        for (int c = get(); c != EOF; c = get()) {
            if (!pastCutLine) {
                pastCutLine = c == '\n';
                continue;
            }
            if (c == '\n')
                ++rest;
            open = c != '\n';
        }
        return rest + (open ? 1 : 0);
    }

    std::string next()
    {
        ++lines_;
        std::string line;
        for (;;) {
            const int c = get();
            if (c == EOF) {
                good_ = false;
                break;
            }
            if (c == '\n')
                break;
            line.push_back(static_cast<char>(c));
            if (line.size() == kMaxImportLine) {
                const int n = peek();
                if (n == '\n')
                    get();
                else {
                    good_ = false;  // end of file, or a longer line
                    cut_ = n != EOF;
                }
                break;
            }
        }
        return line;
    }

private:
    int get()
    {
        const int c = peek();
        if (c != EOF)
            ++pos_;
        return c;
    }
    int peek()
    {
        if (pos_ == len_) {
            len_ = std::fread(buf_, 1, sizeof buf_, f_);
            pos_ = 0;
            if (len_ == 0)
                return EOF;
        }
        return static_cast<unsigned char>(buf_[pos_]);
    }

    std::FILE* f_;
    char buf_[1 << 16];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::size_t lines_ = 0;
    bool good_ = true;
    bool cut_ = false;
};

}  // namespace qm
