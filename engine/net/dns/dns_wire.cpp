/*
 * Turns DNS messages into bytes and back, for the asking and the answering side. The encoders
 * append fields through put16, put32 and put_name; the decoders walk a message with a Reader,
 * which checks each step against the end, and the read macros return its first failure to the
 * decoder's caller. Of an answer's records, only A and AAAA in the answer section are kept. The
 * functions share no state, so calls don't depend on one another.
 */
#include "engine/net/dns/dns_wire.hpp"

#include <cstring>

namespace kzo::net {

namespace {

// Six 16-bit fields: id, flags and four counts. This is also the offset of the question's name,
// which encode_dns_answer points back to.
constexpr std::size_t kHeaderSize = 12;
constexpr std::uint16_t kClassIn = 1;

void put16(DnsBytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

void put32(DnsBytes& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value >> 16));
    put16(out, static_cast<std::uint16_t>(value & 0xffff));
}

// Writes each label behind its length, then a zero byte: example.com becomes 7 example 3 com 0, 13
// bytes. A failure can leave earlier labels in out, so encode_dns_query gives up the whole buffer
// then.
std::expected<void, DnsProblem> put_name(DnsBytes& out, std::string_view name) {
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    if (name.empty()) return std::unexpected(DnsProblem::of(DnsProblemKind::EmptyName));
    // The wire form is two bytes longer than the text, so 253 characters reach the 255-byte limit.
    if (name.size() > 253) return std::unexpected(DnsProblem::of(DnsProblemKind::NameTooLong));
    std::size_t start = 0;
    // The <= matters: after a dot at the very end, start equals the size and one more round finds
    // the empty label. After a normal last label start is past the size and the loop stops.
    while (start <= name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string_view::npos) dot = name.size();
        std::size_t length = dot - start;
        if (length == 0) return std::unexpected(DnsProblem::of(DnsProblemKind::EmptyLabel));
        if (length > 63) return std::unexpected(DnsProblem::of(DnsProblemKind::LabelTooLong));
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), name.begin() + static_cast<std::ptrdiff_t>(start),
                   name.begin() + static_cast<std::ptrdiff_t>(dot));
        start = dot + 1;
    }
    out.push_back(0);
    return {};
}

// A bounds-checked reader over one message.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> message) : message_(message) {}

    std::size_t position() const { return pos_; }
    // The subtraction can't wrap, because pos_ moves only after a check and never passes the end.
    bool has(std::size_t count) const { return count <= message_.size() - pos_; }

    std::expected<std::uint16_t, DnsProblem> u16() {
        if (!has(2)) return cut_short();
        std::uint16_t value = static_cast<std::uint16_t>((message_[pos_] << 8) | message_[pos_ + 1]);
        pos_ += 2;
        return value;
    }
    std::expected<std::uint32_t, DnsProblem> u32() {
        auto high = u16();
        if (!high) return std::unexpected(high.error());
        auto low = u16();
        if (!low) return std::unexpected(low.error());
        return (std::uint32_t{*high} << 16) | *low;
    }
    std::expected<void, DnsProblem> skip(std::size_t count) {
        if (!has(count)) return cut_short();
        pos_ += count;
        return {};
    }
    std::expected<std::span<const std::uint8_t>, DnsProblem> bytes(std::size_t count) {
        if (!has(count)) return cut_short();
        auto out = message_.subspan(pos_, count);
        pos_ += count;
        return out;
    }

    // A possibly compressed name; the reader moves past its in-place part only. Pointers must go strictly
    // backwards, which rules out loops.
    std::expected<std::string, DnsProblem> name() {
        // Take a name at offset 40 made of www and a pointer to 12: the labels at 12 are appended,
        // and pos_ ends at 46, after four bytes for www and two for the pointer.
        std::string out;
        std::size_t at = pos_;
        std::size_t limit = pos_;  // a pointer must point before this
        bool jumped = false;
        for (;;) {
            if (at >= message_.size()) return cut_short();
            std::uint8_t length = message_[at];
            if ((length & 0xc0) == 0xc0) {
                if (at + 1 >= message_.size()) return cut_short();
                std::size_t target = static_cast<std::size_t>(((length & 0x3f) << 8) | message_[at + 1]);
                if (target >= limit) return std::unexpected(DnsProblem::of(DnsProblemKind::BadNamePointer));
                if (!jumped) pos_ = at + 2;
                jumped = true;
                // The next pointer must go below this target, not merely below the name's start.
                limit = target;
                at = target;
                continue;
            }
            if ((length & 0xc0) != 0) return std::unexpected(DnsProblem::of(DnsProblemKind::BadLabelType));
            // The zero label ends the name. A name that is only this label gives an empty string,
            // not an error.
            if (length == 0) {
                if (!jumped) pos_ = at + 1;
                return out;
            }
            if (at + 1 + length > message_.size()) return cut_short();
            if (!out.empty()) out += '.';
            out.append(reinterpret_cast<const char*>(message_.data() + at + 1), length);
            if (out.size() > 253) return std::unexpected(DnsProblem::of(DnsProblemKind::NameTooLong));
            at += 1 + length;
        }
    }

  private:
    static std::unexpected<DnsProblem> cut_short() {
        return std::unexpected(DnsProblem::of(DnsProblemKind::CutShort));
    }

    std::span<const std::uint8_t> message_;
    std::size_t pos_ = 0;
};

// Reads one field or returns the reader's failure from the enclosing function.
#define KZO_DNS_READ(var, expr)                                  \
    auto var##_read = (expr);                                    \
    if (!var##_read) return std::unexpected(var##_read.error()); \
    auto var = *var##_read
// For steps whose value isn't wanted; the check is the same. The variable lives only inside the
// if, so the macro can be repeated in one scope.
#define KZO_DNS_SKIP(expr) \
    if (auto skipped = (expr); !skipped) return std::unexpected(skipped.error())

}  // namespace

std::expected<DnsBytes, DnsProblem> encode_dns_query(std::uint16_t id, std::string_view name, DnsType type) {
    DnsBytes out;
    // The name grows by two bytes, the first length and the final zero, and type and class take
    // four: 12 + 11 + 6 = 29 for example.com.
    out.reserve(kHeaderSize + name.size() + 6);
    put16(out, id);
    put16(out, 0x0100);  // recursion desired
    put16(out, 1);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    if (auto written = put_name(out, name); !written) return std::unexpected(written.error());
    put16(out, static_cast<std::uint16_t>(type));
    put16(out, kClassIn);
    return out;
}

std::expected<DnsQuestion, DnsProblem> decode_dns_query(std::span<const std::uint8_t> message) {
    Reader reader(message);
    KZO_DNS_READ(id, reader.u16());
    KZO_DNS_READ(flags, reader.u16());
    KZO_DNS_READ(questions, reader.u16());
    if ((flags & 0x8000) != 0 || questions == 0)
        return std::unexpected(DnsProblem::of(DnsProblemKind::NotAQuery));
    // Passes the other three counts. Only the first question is read, and its class is left
    // unread.
    KZO_DNS_SKIP(reader.skip(6));
    KZO_DNS_READ(name, reader.name());
    KZO_DNS_READ(type, reader.u16());
    return DnsQuestion{id, name, type};
}

DnsBytes encode_dns_answer(const DnsQuestion& question, std::uint8_t rcode,
                           const std::vector<asio::ip::address>& addresses) {
    DnsBytes out;
    put16(out, question.id);
    put16(out, static_cast<std::uint16_t>(0x8180 | (rcode & 0x0f)));  // response, RD, RA
    put16(out, 1);
    put16(out, static_cast<std::uint16_t>(addresses.size()));
    put16(out, 0);
    put16(out, 0);
    // An empty name stands for the root. put_name refuses "." before writing anything, so the
    // single zero byte added here is the root's whole wire form.
    if (!put_name(out, question.name.empty() ? std::string_view(".") : question.name)) out.push_back(0);
    put16(out, question.type);
    put16(out, kClassIn);
    for (const auto& address : addresses) {
        // Gives 0xc00c, a pointer to offset 12, so the name isn't written again for each record.
        put16(out, 0xc000 | kHeaderSize);  // the question's name
        put16(out, address.is_v4() ? 1 : 28);
        put16(out, kClassIn);
        put32(out, 60);
        if (address.is_v4()) {
            auto bytes = address.to_v4().to_bytes();
            put16(out, 4);
            out.insert(out.end(), bytes.begin(), bytes.end());
        } else {
            auto bytes = address.to_v6().to_bytes();
            put16(out, 16);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
    return out;
}

std::expected<DnsAnswer, DnsProblem> decode_dns_answer(std::span<const std::uint8_t> message) {
    Reader reader(message);
    DnsAnswer answer;
    KZO_DNS_READ(id, reader.u16());
    KZO_DNS_READ(flags, reader.u16());
    if ((flags & 0x8000) == 0) return std::unexpected(DnsProblem::of(DnsProblemKind::NotAnAnswer));
    answer.id = id;
    answer.rcode = static_cast<std::uint8_t>(flags & 0x0f);
    // Reported rather than refused, which leaves the decision to the caller; read_answer_for turns
    // it down. A record that breaks off still fails below as CutShort.
    answer.truncated = (flags & 0x0200) != 0;
    KZO_DNS_READ(questions, reader.u16());
    KZO_DNS_READ(answers, reader.u16());
    // Passes the authority and additional counts; those sections come after the answers and are
    // not read.
    KZO_DNS_SKIP(reader.skip(4));
    for (std::uint16_t i = 0; i < questions; ++i) {
        KZO_DNS_SKIP(reader.name());
        KZO_DNS_SKIP(reader.skip(4));
    }
    for (std::uint16_t i = 0; i < answers; ++i) {
        KZO_DNS_SKIP(reader.name());
        KZO_DNS_READ(type, reader.u16());
        KZO_DNS_READ(klass, reader.u16());
        KZO_DNS_SKIP(reader.skip(4));  // time to live
        KZO_DNS_READ(length, reader.u16());
        // Read before the class and type are looked at, so that the reader stands at the next
        // record even when this one is passed over, as a CNAME is.
        KZO_DNS_READ(data, reader.bytes(length));
        if (klass != kClassIn) continue;
        if (type == static_cast<std::uint16_t>(DnsType::A)) {
            if (length != 4) return std::unexpected(DnsProblem::of(DnsProblemKind::BadARecord));
            asio::ip::address_v4::bytes_type bytes{};
            std::memcpy(bytes.data(), data.data(), 4);
            answer.addresses.emplace_back(asio::ip::address_v4(bytes));
        } else if (type == static_cast<std::uint16_t>(DnsType::Aaaa)) {
            if (length != 16) return std::unexpected(DnsProblem::of(DnsProblemKind::BadAaaaRecord));
            asio::ip::address_v6::bytes_type bytes{};
            std::memcpy(bytes.data(), data.data(), 16);
            answer.addresses.emplace_back(asio::ip::address_v6(bytes));
        }
    }
    // An empty list is a valid result here; lookup is what turns it into no_records.
    return answer;
}

#undef KZO_DNS_READ
#undef KZO_DNS_SKIP

}  // namespace kzo::net
