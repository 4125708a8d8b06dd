/*
 * Turns rows that the engine fetched into a restore script of INSERT lines, and writes that script
 * to disk durably around a database commit. A RowFormatter is built once from a statement's output
 * metadata and keeps, for each named column, its type, offsets and scale, plus a prebuilt INSERT
 * head. append then formats each fetched row buffer straight into a caller's string. ScriptFile
 * exposes that string through buffer(), writes it out in 64 KiB pieces, and needs prepare() before
 * the database commit and publish() after it. Only then does the file carry its final name.
 */
#pragma once

// A deleted row written from the engine's message buffer as the restore file's INSERT line,
// in the bytes the connection delivers (Windows-1252), with no text object per value; and the
// file itself on plain system calls: buffered writes, fsync before the commit, rename and a
// fsync of the folder after it.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <firebird/Interface.h>
#include <ibase.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace floor_script {

// A name as the script writes it: bare when it is a plain upper-case name, quoted otherwise.
inline std::string identifier(const std::string& name)
{
    // A name is bare only if it starts with A–Z and every character is A–Z, 0–9, _ or $. For
    // example, NUMRECEITA stays bare, while Obs becomes "Obs" and a"b becomes "a""b". An empty
    // name comes out as "".
    bool plain = !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
    for (char c : name)
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$');
    if (plain)
        return name;
    std::string quoted = "\"";
    for (char c : name)
        quoted.append(c == '"' ? 2 : 1, c);
    return quoted + '"';
}

struct Column {
    unsigned type, length, offset, nullOffset;
    int scale;
};

class RowFormatter {
public:
    // The columns formatted are the output columns first, first+1, and so on, paired in order with
    // names. So names must list them in that order.
    RowFormatter(Firebird::ThrowStatusWrapper& status, Firebird::IMessageMetadata* output, unsigned first,
        const std::vector<std::string>& names)
        : util_(Firebird::fb_get_master_interface()->getUtilInterface())
    {
        head_ = "INSERT INTO CAB_RECEITAOFTALMOLOGICA (";
        for (std::size_t i = 0; i < names.size(); ++i) {
            head_.append(i ? ", " : "").append(identifier(names[i]));
            const unsigned f = first + unsigned(i);
            // Clearing the low bit drops Firebird's nullable flag from the type code, so the
            // switch in value compares base types only. Nullness is read from nullOffset instead.
            columns_.push_back({output->getType(&status, f) & ~1u, output->getLength(&status, f),
                output->getOffset(&status, f), output->getNullOffset(&status, f),
                output->getScale(&status, f)});
        }
        head_.append(") VALUES (");
    }

    // row must be a message buffer laid out by the same metadata the formatter was built from.
    // Each call adds exactly one line ending in ");\n".
    void append(const unsigned char* row, std::string& out) const
    {
        out.append(head_);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i)
                out.append(", ", 2);
            value(columns_[i], row, out);
        }
        out.append(");\n", 3);
    }

private:
    static void quoted(const char* text, unsigned length, std::string& out)
    {
        out += '\'';
        // Each quote found is copied together with the text before it, and then one more quote is
        // added. For example, O'Neil becomes 'O''Neil'. length counts bytes, so text may hold
        // embedded zeros.
        for (const char* quote; (quote = static_cast<const char*>(std::memchr(text, '\'', length)));) {
            const unsigned upTo = unsigned(quote - text) + 1;
            out.append(text, upTo).append(1, '\'');
            text += upTo;
            length -= upTo;
        }
        out.append(text, length);
        out += '\'';
    }

    static void exact(long long value, int scale, std::string& out)
    {
        char digits[32];
        const bool negative = value < 0;
        // Negating in unsigned arithmetic keeps the most negative long long from overflowing.
        unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value) : value;
        int n = 0;
        do {
            digits[n++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude || n <= -scale);
        if (negative)
            out += '-';
        for (int i = n - 1; i >= 0; --i) {
            out += digits[i];
            if (scale < 0 && i == -scale)
                out += '.';
        }
    }

    void date(ISC_DATE value, std::string& out) const
    {
        unsigned y, m, d;
        util_->decodeDate(value, &y, &m, &d);
        char text[16];
        out.append(text, std::size_t(std::snprintf(text, sizeof text, "%04u-%02u-%02u", y, m, d)));
    }

    void time(ISC_TIME value, std::string& out) const
    {
        unsigned h, m, s, f;
        util_->decodeTime(value, &h, &m, &s, &f);
        char text[24];
        // The engine's time fraction counts ten-thousandths of a second, so four digits carry all
        // of it.
        out.append(text, std::size_t(std::snprintf(text, sizeof text, "%02u:%02u:%02u.%04u", h, m, s, f)));
    }

    void value(const Column& c, const unsigned char* row, std::string& out) const
    {
        // A non-zero null indicator means NULL, and the value bytes are then not read at all.
        if (*reinterpret_cast<const short*>(row + c.nullOffset)) {
            out.append("NULL", 4);
            return;
        }
        const unsigned char* p = row + c.offset;
        char text[40];
        switch (c.type) {
        case SQL_VARYING:
            // A VARYING value starts with a 2-byte length, followed by that many bytes.
            quoted(reinterpret_cast<const char*>(p + 2), *reinterpret_cast<const unsigned short*>(p), out);
            return;
        case SQL_TEXT:
            // A TEXT value is written at its full declared length, trailing pad spaces included.
            quoted(reinterpret_cast<const char*>(p), c.length, out);
            return;
        case SQL_SHORT:
            exact(*reinterpret_cast<const short*>(p), c.scale, out);
            return;
        case SQL_LONG:
            exact(*reinterpret_cast<const ISC_LONG*>(p), c.scale, out);
            return;
        case SQL_INT64:
            exact(*reinterpret_cast<const ISC_INT64*>(p), c.scale, out);
            return;
        case SQL_FLOAT:
            // Seventeen significant digits are enough to read a double back to the same value.
            out.append(text,
                std::size_t(
                    std::snprintf(text, sizeof text, "%.17g", double(*reinterpret_cast<const float*>(p)))));
            return;
        case SQL_DOUBLE:
            out.append(text,
                std::size_t(std::snprintf(text, sizeof text, "%.17g", *reinterpret_cast<const double*>(p))));
            return;
        case SQL_TYPE_DATE:
            out.append("DATE '", 6);
            date(*reinterpret_cast<const ISC_DATE*>(p), out);
            out += '\'';
            return;
        case SQL_TYPE_TIME:
            out.append("TIME '", 6);
            time(*reinterpret_cast<const ISC_TIME*>(p), out);
            out += '\'';
            return;
        case SQL_TIMESTAMP:
            out.append("TIMESTAMP '", 11);
            date(reinterpret_cast<const ISC_TIMESTAMP*>(p)->timestamp_date, out);
            out += ' ';
            time(reinterpret_cast<const ISC_TIMESTAMP*>(p)->timestamp_time, out);
            out += '\'';
            return;
        case SQL_BOOLEAN:
            out.append(*p ? "TRUE" : "FALSE");
            return;
        default:
            // Any other column type stops the formatting with an exception instead of writing a
            // line.
            throw std::runtime_error("a column type the floor does not write");
        }
    }

    Firebird::IUtil* util_;
    std::string head_;
    std::vector<Column> columns_;
};

// errno is read here, so this must be called straight after the failing call, before anything else
// can change errno.
[[noreturn]] inline void systemFailure(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Created under a provisional name, private (0600 in a 0700 folder).
class ScriptFile {
public:
    ScriptFile(const std::string& folder, const std::string& name)
        : folder_(folder), final_(folder + "/" + name)
    {
        // An existing folder is accepted and keeps its own permissions. O_EXCL below makes the
        // open fail if the .parcial file already exists.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            systemFailure(folder);
        fd_ = open(partial().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0)
            systemFailure(partial());
        // At 64 KiB the buffer is written out, so it can pass that size by at most one line.
        // Reserving twice as much keeps it from reallocating in normal use.
        buffer_.reserve(2 * kFlushSize);
        buffer_ = "-- Linhas removidas de CAB_RECEITAOFTALMOLOGICA (piso de medição).\nSET NAMES WIN1252;\n";
    }
    ~ScriptFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }

    std::string& buffer() { return buffer_; }
    // Callers append lines to buffer() and then call this; nothing is written until 65536 bytes
    // have gathered.
    void flushIfFull()
    {
        if (buffer_.size() >= kFlushSize)
            flush();
    }
    // Before the commit.
    void prepare()
    {
        // The script ends with its own COMMIT. Flushing and syncing before the database commits
        // puts the file's bytes on disk first. Setting fd_ to -1 stops the destructor from closing
        // the descriptor a second time.
        buffer_.append("COMMIT;\n");
        flush();
        if (fsync(fd_) != 0)
            systemFailure(partial());
        close(fd_);
        fd_ = -1;
    }
    // After the commit.
    void publish()
    {
        // The rename gives the finished file its final name in one step, and syncing the folder
        // makes that rename itself durable.
        if (rename(partial().c_str(), final_.c_str()) != 0)
            systemFailure(final_);
        const int dir = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || fsync(dir) != 0)
            systemFailure(folder_);
        close(dir);
    }
    const std::string& path() const { return final_; }

private:
    static constexpr std::size_t kFlushSize = 1 << 16;
    std::string partial() const { return final_ + ".parcial"; }
    void flush()
    {
        // write may take only part of the buffer, or be interrupted with EINTR. Both cases loop
        // until every byte is written.
        for (std::size_t done = 0; done < buffer_.size();) {
            const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno != EINTR)
                systemFailure(partial());
            done += n > 0 ? std::size_t(n) : 0;
        }
        buffer_.clear();
    }

    std::string folder_, final_;
    // -1 means no descriptor is open; the destructor and prepare rely on this.
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace floor_script
