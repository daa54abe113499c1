// The JSON Lines of --json: how bytes become a JSON string (hand-checked
// rows, and every short byte string against a reference decoder of UTF-8
// written from the code points), then the lines of hand-checked pairs: one
// of each kind of rearrangement, equal orders, a two-step scenario from the
// manual, awkward names, genomes without names, and the internal errors.
#include "outputs/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "genom.h"
#include "io.h"
#include "scenario/scenario_record.h"
#include "scenario/search_level.h"

using namespace morvel::model;

using namespace morvel::scenario;

using namespace morvel::outputs;

namespace {

std::string json(const std::string& bytes) {
  std::string out;
  append_json_string(out, bytes);
  return out;
}

TEST(JsonString, HandCheckedRows) {
  struct row {
    std::string bytes, text;
  };
  const row rows[] = {
      {"", R"("")"},
      {"cox1", R"("cox1")"},
      {"q\"uote", R"("q\"uote")"},
      {"back\\slash", R"("back\\slash")"},
      {"tab\tnl\ncr\r", R"("tab\u0009nl\u000acr\u000d")"},
      {std::string("nul\0one\x01us\x1f", 11), R"("nul\u0000one\u0001us\u001f")"},
      // DEL, slash and the line separators U+2028/U+2029 need no escape
      {"del\x7f/\xe2\x80\xa8", "\"del\x7f/\xe2\x80\xa8\""},
      // well-formed UTF-8 of every length stays as it is
      {"\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e", "\"\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\""},
      // every byte outside a well-formed sequence: \udc + the byte
      {"Latin-1 \xe9t\xe9", R"("Latin-1 \udce9t\udce9")"},
      {"\xff\xfe", R"("\udcff\udcfe")"},
      {"\x80", R"("\udc80")"},
      {"\xc3", R"("\udcc3")"},  // cut short at the end
      {"\xe2\x82"
       "A",
       R"("\udce2\udc82A")"},                                   // cut short before a letter
      {"\xc0\xaf", R"("\udcc0\udcaf")"},                        // overlong '/'
      {"\xe0\x80\xaf", R"("\udce0\udc80\udcaf")"},              // overlong, three bytes
      {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},              // an encoded surrogate
      {"\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},    // above U+10FFFF
      {"\xf0\x9d\x84\x9e\x9e", "\"\xf0\x9d\x84\x9e\\udc9e\""},  // one byte too many
  };
  for (const row& r : rows) EXPECT_EQ(json(r.bytes), r.text) << r.text;
}

// The reference: the length of the well-formed sequence that begins `s`,
// found by decoding its code point and checking its range (0 for none).
std::size_t reference_sequence(const std::string& s, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(s[at]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() - at < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[at + k]);
    if ((c & 0xC0) != 0x80) return 0;
    code = code << 6 | (c & 0x3F);
  }
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::string reference_json(const std::string& s) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t at = 0; at < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    const std::size_t length = reference_sequence(s, at);
    if (length == 0 || c < 0x20) {
      out += length == 0 ? "\\udc" : "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
      ++at;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++at;
    } else {
      out.append(s, at, length);
      at += length;
    }
  }
  return out + "\"";
}

TEST(JsonString, AgreesWithAReferenceDecoderOnShortByteStrings) {
  std::vector<std::string> inputs;
  for (int a = 0; a < 256; ++a) {
    inputs.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  // Three- and four-byte sequences: every lead byte from 0xE0, with bytes at
  // the edges of the ranges the standard allows after it.
  const unsigned char edges[] = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xff};
  for (int lead = 0xE0; lead < 256; ++lead)
    for (unsigned char b : edges)
      for (unsigned char c : edges) {
        inputs.push_back({static_cast<char>(lead), static_cast<char>(b), static_cast<char>(c)});
        for (unsigned char d : edges)
          inputs.push_back({static_cast<char>(lead), static_cast<char>(b), static_cast<char>(c),
                            static_cast<char>(d)});
      }
  unsigned int failures = 0;
  for (const std::string& s : inputs) {
    const std::string got = json(s), want = reference_json(s);
    if (got != want && ++failures <= 10) ADD_FAILURE() << "got " << got << ", want " << want;
  }
}

// Genes a..e: the identity, then one rearrangement of each kind away from
// it, and the identity again.
class JsonWriter : public ::testing::Test {
 protected:
  JsonWriter() {
    nmap = {"INVALID_GENE_0", "a", "b", "c", "d", "e"};
    const std::vector<std::vector<int>> orders = {
        {1, 2, 3, 4, 5},    // A
        {1, 2, -4, -3, 5},  // B: c d inverted
        {1, 4, 2, 3, 5},    // C: b c and d exchanged
        {1, -4, -3, 2, 5},  // D: c d inverted and moved before b
        {1, 3, 5, 2, 4},    // E: b..e duplicated, c e kept in the first copy
        {1, 2, 3, 4, 5}};   // F: A again
    for (const std::vector<int>& o : orders) genomes.emplace_back(o, 0, &nmap, 1);
    names = {"A", "B", "C", "D", "E", "F"};
  }

  // The lines of pairs (i, j), each from its record.
  std::string lines(const std::vector<std::pair<unsigned int, unsigned int>>& pairs) {
    std::ostringstream out;
    json_writer writer(out, genomes, names);
    scenario_recorder recorder;
    for (const auto& [i, j] : pairs) {
      const scenario_record& r = recorder.record(genomes[i], genomes[j]);
      const bool equal = genomes[i] == genomes[j];
      writer.pair_done({i, j, static_cast<unsigned int>(r.length()), equal ? nullptr : &r});
    }
    EXPECT_TRUE(writer.finish());
    return out.str();
  }

  std::vector<std::string> nmap;
  std::vector<genom> genomes;
  std::vector<std::string> names;
};

TEST_F(JsonWriter, OneLineOfEachKindAndOneForEqualOrders) {
  EXPECT_EQ(lines({{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}),
            R"({"first":"A","second":"B","first_index":1,"second_index":2,"length":1,)"
            R"("lower_bound":1,"proven":true,"steps":[)"
            R"({"kind":"inversion","genes":[["c","d"]],"order":["a","b","-d","-c","e"]}]})"
            "\n"
            R"({"first":"A","second":"C","first_index":1,"second_index":3,"length":1,)"
            R"("lower_bound":1,"proven":true,"steps":[)"
            R"({"kind":"transposition","genes":[["b","c"],["d"]],"order":["a","d","b","c","e"]}]})"
            "\n"
            R"({"first":"A","second":"D","first_index":1,"second_index":4,"length":1,)"
            R"("lower_bound":1,"proven":true,"steps":[)"
            R"({"kind":"inverse transposition","genes":[["c","d"],["b"]],)"
            R"("order":["a","-d","-c","b","e"]}]})"
            "\n"
            R"({"first":"A","second":"E","first_index":1,"second_index":5,"length":1,)"
            R"("lower_bound":1,"proven":true,"steps":[)"
            R"({"kind":"tdrl","genes":[["c","e"],["b","d"]],"order":["a","c","e","b","d"]}]})"
            "\n"
            R"({"first":"A","second":"F","first_index":1,"second_index":6,"length":0,)"
            R"("lower_bound":0,"proven":true,"steps":[]})"
            "\n");
}

// A JSON array of the space-separated names of `text`.
std::string names_json(const std::string& text) {
  std::istringstream in(text);
  std::string out = "[", name;
  while (in >> name) out += (out.size() > 1 ? ",\"" : "\"") + name + "\"";
  return out + "]";
}

// The manual's block of Duplicated --> Reference (examples/mito.txt): two
// TDRLs, each with the order after it.
TEST(JsonWriterExample, TwoStepsEachWithTheOrderAfterIt) {
  std::vector<genom> genomes;
  std::vector<std::string> names, nmap;
  read_genomes(MORVEL_EXAMPLES "/mito.txt", genomes, names, 0, nmap, false, false, 1);
  ASSERT_EQ(names[4], "Duplicated");
  ASSERT_EQ(names[0], "Reference");
  std::ostringstream out;
  json_writer writer(out, genomes, names);
  scenario_recorder recorder;
  const scenario_record& r = recorder.record(genomes[4], genomes[0]);
  writer.pair_done({4, 0, static_cast<unsigned int>(r.length()), &r});
  ASSERT_TRUE(writer.finish());
  EXPECT_EQ(out.str(),
            R"({"first":"Duplicated","second":"Reference","first_index":5,"second_index":1,)"
            R"("length":2,"lower_bound":2,"proven":true,"steps":[{"kind":"tdrl","genes":[)" +
                names_json("atp6 nad3 trnR") + "," + names_json("cox3 trnG nad4l") +
                R"(],"order":)" +
                names_json("cox1 trnL2 cox2 trnK atp8 nad3 atp6 trnR cox3 nad4l trnG nad4 trnH "
                           "nad5 nad6 cob") +
                R"(},{"kind":"tdrl","genes":[)" + names_json("atp6 cox3 trnG") + "," +
                names_json("nad3 trnR nad4l") + R"(],"order":)" +
                names_json("cox1 trnL2 cox2 trnK atp8 atp6 cox3 trnG nad3 trnR nad4l nad4 trnH "
                           "nad5 nad6 cob") +
                "}]}\n");
}

TEST_F(JsonWriter, AwkwardGenomeAndGeneNamesAreEscaped) {
  const std::string e_acute = "\xc3\xa9", alpha = "\xce\xb1";  // well-formed: kept
  nmap = {"INVALID_GENE_0", "q\"1", "b\\2", "t\t3", "\xe9", e_acute};
  names[0] = "tab\there ctl\x01 " + alpha;
  names[1] = "quote\"back\\slash";
  names[4] = "Latin-1 \xe9";
  const std::string first = R"({"first":"tab\u0009here ctl\u0001 )" + alpha + R"(",)";
  EXPECT_EQ(lines({{0, 1}, {0, 4}}),
            first + R"("second":"quote\"back\\slash","first_index":1,"second_index":2,)" +
                R"("length":1,"lower_bound":1,"proven":true,)" +
                R"("steps":[{"kind":"inversion","genes":[["t\u00093","\udce9"]],)" +
                R"("order":["q\"1","b\\2","-\udce9","-t\u00093",")" + e_acute + R"("]}]})" + "\n" +
                first +
                R"("second":"Latin-1 \udce9","first_index":1,"second_index":5,"length":1,)" +
                R"("lower_bound":1,"proven":true,)" +
                R"("steps":[{"kind":"tdrl","genes":[["t\u00093",")" + e_acute +
                R"("],["b\\2","\udce9"]],"order":["q\"1","t\u00093",")" + e_acute +
                R"(","b\\2","\udce9"]}]})" + "\n");
}

TEST_F(JsonWriter, GenomesWithoutNamesWriteGeneNumbers) {
  for (genom& g : genomes) g.set_nmap(nullptr);
  EXPECT_EQ(lines({{0, 1}}),
            R"({"first":"A","second":"B","first_index":1,"second_index":2,"length":1,)"
            R"("lower_bound":1,"proven":true,"steps":[)"
            R"({"kind":"inversion","genes":[["3","4"]],"order":["1","2","-4","-3","5"]}]})"
            "\n");
}

// Long gene names do not fit the writer's fixed slots.
TEST_F(JsonWriter, LongGeneNames) {
  const std::string long_name(100, 'x');
  nmap[3] = long_name;
  EXPECT_EQ(lines({{0, 1}}),
            R"({"first":"A","second":"B","first_index":1,"second_index":2,"length":1,)"
            R"("lower_bound":1,"proven":true,"steps":[)"
            R"({"kind":"inversion","genes":[[")" +
                long_name + R"(","d"]],"order":["a","b","-d","-)" + long_name +
                R"(","e"]}]})"
                "\n");
}

TEST_F(JsonWriter, InternalErrorsWriteNothingOfTheirPair) {
  std::ostringstream out;
  json_writer writer(out, genomes, names);
  writer.pair_done({0, 5, 0, nullptr});
  // Different orders without a record.
  EXPECT_THROW(writer.pair_done({0, 1, 1, nullptr}), std::logic_error);
  // A record that leads elsewhere: A --> B's inversion given for A --> C.
  scenario_recorder recorder;
  const scenario_record& r = recorder.record(genomes[0], genomes[1]);
  EXPECT_THROW(writer.pair_done({0, 2, 1, &r}), std::runtime_error);
  // A record whose step cannot be applied: a transposition of genes apart.
  scenario_record broken;
  broken.genes = {2, 4};
  broken.steps.push_back({event_kind::transposition, 0, 1, 2, 2});
  EXPECT_THROW(writer.pair_done({0, 2, 1, &broken}), std::runtime_error);
  ASSERT_TRUE(writer.finish());
  EXPECT_EQ(out.str(), R"({"first":"A","second":"F","first_index":1,"second_index":6,"length":0,)"
                       R"("lower_bound":0,"proven":true,"steps":[]})"
                       "\n");
}

}  // namespace

namespace {

// "lower_bound" and "proven" at each search level. The procedure sorts
// -1 2 4 -5 -3 in three steps, three is the fewest, and the runs say one. A
// run at --improve that still has three steps has found no two-step
// scenario, so the pair needs three; --improve=3 is exact up to three.
TEST(JsonWriterProven, AtTheBoundOrWithinTheExactSearch) {
  const std::vector<genom> genomes = {genom(std::vector<int>{1, 2, 3, 4, 5}, 0, nullptr, 1),
                                      genom(std::vector<int>{-1, 2, 4, -5, -3}, 0, nullptr, 1)};
  const std::vector<std::string> names = {"A", "B"};
  scenario_recorder recorder;
  const scenario_record& r = recorder.record(genomes[0], genomes[1]);
  ASSERT_EQ(r.length(), 3u);
  struct row {
    search_level level;
    const char* expected;
  };
  const row rows[] = {{search_level::procedure, R"("length":3,"lower_bound":1,"proven":false,)"},
                      {search_level::improved, R"("length":3,"lower_bound":3,"proven":true,)"},
                      {search_level::three_steps, R"("length":3,"lower_bound":3,"proven":true,)"}};
  for (const row& level : rows) {
    std::ostringstream out;
    json_writer writer(out, genomes, names, level.level);
    writer.pair_done({0, 1, 3, &r});
    ASSERT_TRUE(writer.finish());
    EXPECT_NE(out.str().find(level.expected), std::string::npos)
        << exact_up_to(level.level) << ": " << out.str();
  }
}

}  // namespace
