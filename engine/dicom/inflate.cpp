// Raw DEFLATE: stored, fixed-code and dynamic-code blocks, decoded with one lookup
// table per code that is as wide as the code's longest length.
#include "dicom/inflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "dicom/memory.h"

namespace vt {

namespace {

// Minimum amount the output grows by in reserve, so single-byte literals don't resize the vector
// each time.
constexpr std::size_t kGrowStep = 65536;
// Longest code length DEFLATE allows; the lookup tables are at most 2^15 entries.
constexpr unsigned kMaxCodeLength = 15;

// Bits of the input, least significant first, with the number still unread known,
// so that running out of input is told apart from a damaged stream.
class BitInput {
 public:
  explicit BitInput(std::span<const uint8_t> in) : in_(in) {}

  // Invariant: bits_ holds count_ valid bits, and every bit above them is zero. Because bytes are
  // always loaded whole, count_ % 8 is the number of bits left in the current partial byte.
  void refill() {
    if (in_.size() - position_ >= 8) {  // a whole word at once, keeping only the bytes that fit
      static_assert(std::endian::native == std::endian::little);
      uint64_t word;
      std::memcpy(&word, in_.data() + position_, 8);
      // Only whole bytes that fit below bit 63 are kept. With count_ 5, 7 bytes are taken and
      // count_ becomes 61; with count_ 56 or more, none are taken.
      unsigned bytes = (63 - count_) / 8;
      bits_ |= word << count_;
      count_ += 8 * bytes;
      position_ += bytes;
      // This clears the bits of the word that were shifted in above count_ but not counted,
      // keeping the zero-above invariant that peek and decode rely on.
      bits_ &= (uint64_t(1) << count_) - 1;
      return;
    }
    // Near the end of input, bytes are loaded one at a time.
    while (count_ <= 56 && position_ < in_.size()) {
      bits_ |= uint64_t(in_[position_++]) << count_;
      count_ += 8;
    }
  }
  unsigned available() const { return count_; }
  // Bits above count_ read as zero, so peeking past the end of input still gives a valid table
  // index.
  uint32_t peek(unsigned n) const { return uint32_t(bits_ & ((uint64_t(1) << n) - 1)); }
  void drop(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }
  bool take(unsigned n, uint32_t& value) {
    refill();
    if (count_ < n) return false;
    value = peek(n);
    drop(n);
    return true;
  }
  // Discards the rest of the partial byte, which stored blocks need before their length fields.
  void align_to_byte() { drop(count_ % 8); }

  // Copies n whole bytes (after align_to_byte) into `to`; false when they run out.
  bool copy_bytes(uint8_t* to, std::size_t n) {
    // Whole bytes already in the bit buffer come first, in stream order, before the copy moves on
    // to the raw input.
    while (n > 0 && count_ >= 8) {
      *to++ = uint8_t(peek(8));
      drop(8);
      --n;
    }
    if (in_.size() - position_ < n) return false;
    std::memcpy(to, in_.data() + position_, n);
    position_ += n;
    return true;
  }

 private:
  std::span<const uint8_t> in_;
  std::size_t position_ = 0;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
};

// A canonical Huffman code as a table indexed by the next `width` input bits:
// each entry is symbol << 4 | code length, 0 where no code starts with those bits.
struct HuffmanTable {
  std::vector<uint16_t> entries;
  unsigned width = 1;
};

uint32_t reverse_bits(uint32_t code, unsigned length) {
  uint32_t reversed = 0;
  for (unsigned i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
  return reversed;
}

// False when the lengths over-subscribe the code space, or leave part of it unused
// other than by a code without symbols or a lone literal/length or distance code of
// one bit. Input bits that reach an unused entry are reported as damage.
bool build_table(std::span<const uint8_t> lengths, HuffmanTable& table, bool length_code = false) {
  std::array<uint32_t, kMaxCodeLength + 1> count{};
  for (uint8_t length : lengths) ++count[length];
  count[0] = 0;
  // `left` tracks the code space still unassigned at each length. It doubles per length and drops
  // by the codes of that length; going negative means over-subscribed.
  int left = 1;
  unsigned width = 1, used = 0;
  for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
    left = left * 2 - int(count[length]);
    if (left < 0) return false;
    if (count[length]) width = length;
    used += count[length];
  }
  // An incomplete code is rejected unless it has no codes at all, or, outside the code-length
  // code, a single one-bit code.
  if (left > 0 && used > 0 && (length_code || width != 1)) return false;
  std::array<uint32_t, kMaxCodeLength + 2> next_code{};
  for (unsigned length = 1; length <= kMaxCodeLength; ++length)
    next_code[length + 1] = (next_code[length] + count[length]) << 1;
  table.width = width;
  table.entries.assign(std::size_t(1) << width, 0);
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    unsigned length = lengths[symbol];
    if (length == 0) continue;
    // Codes are bit-reversed because input bits are read least significant first.
    uint32_t first = reverse_bits(next_code[length]++, length);
    // Each code fills every entry whose low `length` bits match it. A 2-bit code in a width-4
    // table fills 4 entries.
    for (uint32_t index = first; index < table.entries.size(); index += 1u << length)
      table.entries[index] = uint16_t(symbol << 4 | length);
  }
  return true;
}

// Lengths and distances are a base plus extra bits read after the symbol. Symbol 265 (length code
// 8) has base 11 and 1 extra bit, giving 11 or 12.
const std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const std::array<uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
const std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block sends the lengths of the code-length code; lengths that are
// not sent stay zero.
const std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

class Inflater {
 public:
  Inflater(std::span<const uint8_t> in, std::vector<uint8_t>& out, std::size_t limit)
      : input_(in), out_(out), limit_(limit) {}

  InflateStatus run() {
    // reserve grows the vector ahead of use, so the final resize trims it to the bytes actually
    // written, on success and on error alike.
    out_.clear();
    InflateStatus status = blocks();
    out_.resize(written_);
    return status;
  }

 private:
  InflateStatus blocks() {
    for (;;) {
      uint32_t final_block, type;
      if (!input_.take(1, final_block) || !input_.take(2, type)) return InflateStatus::InputEnded;
      InflateStatus status = type == 0   ? stored_block()
                             : type == 1 ? fixed_block()
                             : type == 2 ? dynamic_block()
                                         : InflateStatus::Damaged;
      if (status != InflateStatus::Done) return status;
      // Input after the final block is ignored.
      if (final_block) return InflateStatus::Done;
    }
  }

  InflateStatus stored_block() {
    input_.align_to_byte();
    uint32_t length, complement;
    if (!input_.take(16, length) || !input_.take(16, complement)) return InflateStatus::InputEnded;
    // A stored block's second 16-bit field must be the bitwise complement of its length.
    if ((length ^ 0xFFFF) != complement) return InflateStatus::Damaged;
    std::size_t room = limit_ - written_;
    // Output past the limit is not copied; the block then reports LimitReached.
    std::size_t wanted = std::min<std::size_t>(length, room);
    if (InflateStatus status = reserve(wanted); status != InflateStatus::Done) return status;
    if (!input_.copy_bytes(out_.data() + written_, wanted)) return InflateStatus::InputEnded;
    written_ += wanted;
    return wanted < length ? InflateStatus::LimitReached : InflateStatus::Done;
  }

  InflateStatus fixed_block() {
    // Built once, on first use, and shared by every later fixed block.
    static const std::array<HuffmanTable, 2> fixed = [] {
      std::array<uint8_t, 288> literal_lengths{};
      std::fill(literal_lengths.begin(), literal_lengths.begin() + 144, 8);
      std::fill(literal_lengths.begin() + 144, literal_lengths.begin() + 256, 9);
      std::fill(literal_lengths.begin() + 256, literal_lengths.begin() + 280, 7);
      std::fill(literal_lengths.begin() + 280, literal_lengths.end(), 8);
      // Distance codes 30 and 31 complete the code and are refused when met.
      std::array<uint8_t, 32> distance_lengths;
      distance_lengths.fill(5);
      std::array<HuffmanTable, 2> tables;
      build_table(literal_lengths, tables[0]);
      build_table(distance_lengths, tables[1]);
      return tables;
    }();
    return codes(fixed[0], fixed[1]);
  }

  InflateStatus dynamic_block() {
    uint32_t literal_count, distance_count, length_code_count;
    if (!input_.take(5, literal_count) || !input_.take(5, distance_count) || !input_.take(4, length_code_count))
      return InflateStatus::InputEnded;
    // The header fields are biased counts: the literal/length, distance and code-length code
    // counts start at 257, 1 and 4.
    literal_count += 257;
    distance_count += 1;
    length_code_count += 4;
    if (literal_count > 286 || distance_count > 30) return InflateStatus::Damaged;

    std::array<uint8_t, 19> length_code_lengths{};
    for (uint32_t i = 0; i < length_code_count; ++i) {
      uint32_t length;
      if (!input_.take(3, length)) return InflateStatus::InputEnded;
      length_code_lengths[kCodeLengthOrder[i]] = uint8_t(length);
    }
    HuffmanTable length_codes;
    if (!build_table(length_code_lengths, length_codes, true)) return InflateStatus::Damaged;

    // Literal and distance lengths are decoded as one run, so a repeat code may cross from one
    // list into the other; they are split afterwards.
    std::array<uint8_t, 286 + 30> lengths{};
    if (InflateStatus status = code_lengths(length_codes, std::span(lengths.data(), literal_count + distance_count));
        status != InflateStatus::Done)
      return status;
    // A block without symbol 256 could never end.
    if (lengths[256] == 0) return InflateStatus::Damaged;  // no end-of-block code
    HuffmanTable literals, distances;
    if (!build_table(std::span(lengths.data(), literal_count), literals) ||
        !build_table(std::span(lengths.data() + literal_count, distance_count), distances))
      return InflateStatus::Damaged;
    return codes(literals, distances);
  }

  InflateStatus code_lengths(const HuffmanTable& length_codes, std::span<uint8_t> lengths) {
    std::size_t filled = 0;
    while (filled < lengths.size()) {
      uint32_t symbol;
      if (InflateStatus status = decode(length_codes, symbol); status != InflateStatus::Done) return status;
      if (symbol < 16) {
        lengths[filled++] = uint8_t(symbol);
        continue;
      }
      uint32_t repeat;
      uint8_t value = 0;
      if (symbol == 16) {
        // Code 16 repeats the previous length 3–6 times, so it cannot come first. Code 17 gives
        // 3–10 zeros and code 18 gives 11–138 zeros.
        if (filled == 0) return InflateStatus::Damaged;
        value = lengths[filled - 1];
        if (!input_.take(2, repeat)) return InflateStatus::InputEnded;
        repeat += 3;
      } else if (symbol == 17) {
        if (!input_.take(3, repeat)) return InflateStatus::InputEnded;
        repeat += 3;
      } else {
        if (!input_.take(7, repeat)) return InflateStatus::InputEnded;
        repeat += 11;
      }
      // A repeat may not run past the total number of lengths announced in the header.
      if (repeat > lengths.size() - filled) return InflateStatus::Damaged;
      std::fill_n(lengths.begin() + filled, repeat, value);
      filled += repeat;
    }
    return InflateStatus::Done;
  }

  InflateStatus decode(const HuffmanTable& table, uint32_t& symbol) {
    input_.refill();
    uint16_t entry = table.entries[input_.peek(table.width)];
    unsigned length = entry & 15u;
    if (length == 0 || length > input_.available())
      return input_.available() < table.width ? InflateStatus::InputEnded : InflateStatus::Damaged;
    input_.drop(length);
    symbol = entry >> 4;
    return InflateStatus::Done;
  }

  InflateStatus codes(const HuffmanTable& literals, const HuffmanTable& distances) {
    for (;;) {
      uint32_t symbol;
      if (InflateStatus status = decode(literals, symbol); status != InflateStatus::Done) return status;
      if (symbol < 256) {
        if (InflateStatus status = reserve(1); status != InflateStatus::Done) return status;
        out_[written_++] = uint8_t(symbol);
      } else if (symbol == 256) {
        return InflateStatus::Done;
      } else if (InflateStatus status = back_reference(symbol - 257, distances); status != InflateStatus::Done) {
        return status;
      }
    }
  }

  InflateStatus back_reference(uint32_t length_code, const HuffmanTable& distances) {
    // Symbols 286 and 287 have no length.
    if (length_code >= kLengthBase.size()) return InflateStatus::Damaged;
    uint32_t extra, distance_code, distance_extra;
    if (!input_.take(kLengthExtra[length_code], extra)) return InflateStatus::InputEnded;
    std::size_t length = kLengthBase[length_code] + extra;
    if (InflateStatus status = decode(distances, distance_code); status != InflateStatus::Done) return status;
    if (distance_code >= kDistanceBase.size()) return InflateStatus::Damaged;
    if (!input_.take(kDistanceExtra[distance_code], distance_extra)) return InflateStatus::InputEnded;
    std::size_t distance = kDistanceBase[distance_code] + distance_extra;
    // A distance may not reach before the first output byte of this call.
    if (distance > written_) return InflateStatus::Damaged;
    std::size_t wanted = std::min(length, limit_ - written_);
    if (InflateStatus status = reserve(wanted); status != InflateStatus::Done) return status;
    uint8_t* to = out_.data() + written_;
    // The source pointer is taken after reserve, because resizing may move the vector's data.
    const uint8_t* from = to - distance;
    // A copy one byte at a time repeats a pattern shorter than the length. With distance 1 and
    // length 5, the last byte is written five times.
    for (std::size_t i = 0; i < wanted; ++i) to[i] = from[i];  // copies may overlap forwards
    written_ += wanted;
    return wanted < length ? InflateStatus::LimitReached : InflateStatus::Done;
  }

  // Makes room for n more bytes; LimitReached when they would pass the limit.
  InflateStatus reserve(std::size_t n) {
    if (written_ + n <= out_.size()) return InflateStatus::Done;
    if (written_ + n > limit_) return InflateStatus::LimitReached;
    // Output grows by at least kGrowStep or by doubling, whichever is larger, capped at the limit.
    // From empty, a 1-byte request grows the vector to 65536 bytes, if the limit allows.
    std::size_t grown = std::max(written_ + n, out_.size() + std::max(kGrowStep, out_.size()));
    grown = std::min(grown, limit_);
    if (!memory_for(grown)) return InflateStatus::NoMemory;
    out_.resize(grown);
    return InflateStatus::Done;
  }

  BitInput input_;
  std::vector<uint8_t>& out_;
  std::size_t limit_;
  std::size_t written_ = 0;
};

}  // namespace

InflateStatus inflate_raw(std::span<const uint8_t> in, std::vector<uint8_t>& out, std::size_t limit) {
  return Inflater(in, out, limit).run();
}

}  // namespace vt
