// The Python module `morvel`: the library's gene orders, scenarios, scenario
// blocks, distance matrices and trees for an interpreter (a notebook, say).
//
// Two rules hold for every function here. The interpreter is never ended by
// the library: every call into it runs under a fatal_trap, and a fatal error
// comes back as a Python exception with the message the command line would
// have written. And the library runs with the GIL released, so that other
// Python threads go on; the all-pairs loop also answers Ctrl-C.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "collection.h"
#include "outputs/library.h"

namespace py = pybind11;

namespace {

// ---------------------------------------------------------------------------
// Text

// Names read from a file are bytes; Python gets them as str by one rule, the
// JSON file's: valid UTF-8 as it is, every other byte as the lone surrogate
// U+DC80 + (byte - 0x80) ("surrogateescape"), so that
// name.encode("utf-8", "surrogateescape") gives the bytes back.
py::str as_text(const std::string& bytes) {
  // Decodes with the surrogateescape handler, so a lone byte that is not valid UTF-8 becomes a
  // lone surrogate instead of an error. Example: the byte 0xE9 on its own becomes U+DC80 + (0xE9 -
  // 0x80) = U+DCE9.
  PyObject* text =
      PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
  // A null result means the decoder has already set a Python exception; error_already_set carries
  // that exception up through pybind11 unchanged.
  if (text == nullptr) throw py::error_already_set();
  // The decoder returns a new reference, so it is stolen rather than borrowed; borrowing would add
  // a second count that nothing ever releases.
  return py::reinterpret_steal<py::str>(text);
}

// Each item goes through as_text, so every name in the list follows the same surrogateescape rule
// as single names.
py::list as_texts(const std::vector<std::string>& items) {
  py::list texts;
  for (const std::string& item : items) texts.append(as_text(item));
  return texts;
}

// The bytes of a str that as_text gave (or any other): the same rule back.
std::string as_bytes(const py::handle& text) {
  // Encoding with surrogateescape turns U+DCE9 back into the byte 0xE9. A lone surrogate outside
  // U+DC80..U+DCFF cannot be encoded, so the call returns null with a Python error set.
  PyObject* bytes = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape");
  if (bytes == nullptr) throw py::error_already_set();
  // Stealing the new bytes object means it is released when `held` goes out of scope, after its
  // contents are copied into the returned std::string.
  const py::bytes held = py::reinterpret_steal<py::bytes>(bytes);
  return std::string(held);
}

// The bytes of the text parse() is given: a str by the rule of as_bytes, so
// that names holding lone surrogates (as names of other bytes come back)
// are read as those bytes; bytes as they are.
std::string text_bytes(const py::object& text) {
  // Bytes are copied as they stand. The reference is borrowed because the caller still owns
  // `text`.
  if (py::isinstance<py::bytes>(text)) return std::string(py::reinterpret_borrow<py::bytes>(text));
  // Any other type gets a TypeError. This includes bytearray, which is not a subclass of bytes.
  if (!py::isinstance<py::str>(text)) throw py::type_error("text must be a str or bytes");
  return as_bytes(text);
}

// ---------------------------------------------------------------------------
// Exceptions

// morvel.Error and morvel.FormatError, made when the module is imported.
PyObject* error_type = nullptr;
// Both types are filled once, in PYBIND11_MODULE. Every raise() against them relies on the
// module's import having run first.
PyObject* format_error_type = nullptr;

// The message goes through as_text, so a file name or gene name with bytes that are not UTF-8
// still gives a readable str instead of a decode error.
[[noreturn]] void raise(PyObject* type, const std::string& message) {
  // A message may quote a name that is not UTF-8.
  PyErr_SetObject(type, as_text(message).ptr());
  // The Python error is already set, so error_already_set only carries it back to pybind11, which
  // hands it to the interpreter.
  throw py::error_already_set();
}

// Runs `work` (which must not touch a Python object) with the GIL released,
// under a fatal_trap: a fatal error of the library becomes morvel.Error.
// Other C++ exceptions take pybind11's usual road (std::invalid_argument is
// ValueError, std::bad_alloc MemoryError).
template <class F>
auto call_library(F&& work) -> decltype(work()) {
  // The GIL release lives inside the try block. Leaving the block by an exception destroys it and
  // takes the GIL back before a handler runs, which raise() needs because it builds Python
  // objects.
  try {
    py::gil_scoped_release release;
    // The trap covers only the call of `work`. A fatal error raised inside it reaches the handlers
    // below as an exception and does not end the process.
    morvel::model::fatal_trap trap;
    // The return type follows `work`, so one wrapper serves callers that want a bool, a string, a
    // vector of steps or a collection.
    return work();
  } catch (const morvel::model::unreadable_file&) {
    throw;  // for the reader's caller, which knows the path
  } catch (const morvel::model::fatal_error& e) {
    // raise() never returns, so no value is needed after it.
    raise(error_type, e.what());
  }
}

// A failure injected for the tests, as the command line's
// MORVEL_TEST_FAIL_PAIR does: the next pair computed fails as `how` says
// ("replay" or "internal").
std::string injected_failure;

// Reading and clearing happen in one step, so a requested failure hits only the next call that
// takes it; later calls get an empty string.
std::string take_injected_failure() { return std::exchange(injected_failure, std::string()); }

// ---------------------------------------------------------------------------
// Text of genes, always through gene_text

std::vector<std::string> gene_names(const morvel::model::gene_text& text, const int* first,
                                    const int* last) {
  // Only the gene numbers are read here, from the half-open range [first, last); the caller keeps
  // the order alive.
  std::vector<std::string> names;
  // Reserves the number of genes in the range, last - first, so the vector does not reallocate.
  names.reserve(static_cast<std::size_t>(last - first));
  std::string name;
  for (; first != last; ++first) {
    name.clear();
    // The sign is dropped: both -3 and 3 give the name of gene 3. Clearing the reused buffer first
    // keeps each entry to one gene's name.
    text.gene(name, *first < 0 ? -*first : *first);
    names.push_back(name);
  }
  return names;
}

// Each gene as the gene order's text writes it ("cox1", "-trnK").
std::vector<std::string> signed_names(const morvel::model::gene_text& text,
                                      const std::vector<int>& order) {
  // Unlike gene_names, each entry keeps its orientation as gene_order writes it, for example
  // "-trnK".
  std::vector<std::string> names;
  names.reserve(order.size());
  std::string name;
  for (const int& gene : order) {
    name.clear();
    // Passing the one-element range [&gene, &gene + 1) formats one signed gene at a time, so the
    // list gets one entry per gene instead of one joined line.
    text.gene_order(name, &gene, &gene + 1);
    names.push_back(name);
  }
  return names;
}

// ---------------------------------------------------------------------------
// Reading

// What text read from memory is called in messages and GeneOrders.source.
constexpr const char* text_source = "<text>";

// FormatError with the faults: str() is what the command line writes, the
// faults and then the closing line.
[[noreturn]] void raise_format_error(const morvel::model::read_faults& faults,
                                     const std::string& source) {
  // Builds the text the command line writes: every fault line ending in a newline, then the
  // closing line.
  std::string message;
  for (const std::string& line : faults.lines) message.append(line).push_back('\n');
  message.append(faults.closing);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  // Calls the exception type with the message to get an instance, so attributes can be set on it
  // before it is raised.
  py::object error = py::reinterpret_borrow<py::object>(format_error_type)(as_text(message));
  // `faults` keeps each line separately, with the same surrogateescape rule as names; `source` is
  // the path, or "<text>" for parse().
  error.attr("faults") = as_texts(faults.lines);
  error.attr("source") = source;
  // Setting an instance as the error value makes Python raise that very object, with its
  // attributes, instead of building a new one.
  PyErr_SetObject(format_error_type, error.ptr());
  throw py::error_already_set();
}

// OSError (FileNotFoundError, PermissionError, ... as the error number says)
// with the command line's message.
[[noreturn]] void raise_unreadable(const morvel::model::unreadable_file& e,
                                   const std::string& path) {
  // Called with (errno, message, filename), OSError picks its subclass from the error number:
  // ENOENT gives FileNotFoundError, EACCES PermissionError. Without an error number, only the
  // message is kept.
  py::object error =
      e.error_number() != 0
          ? py::reinterpret_borrow<py::object>(PyExc_OSError)(e.error_number(), e.what(), path)
          : py::reinterpret_borrow<py::object>(PyExc_OSError)(e.what());
  // The type is taken from the built instance, because OSError's constructor may have returned a
  // subclass; the error set must name that subclass.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// The choices read() and parse() take, as the command line's options take
// them: format (a word of the input formats' table; None: told from the content),
// names ("accession", "organism"), genes (None, "common" or "most"), the
// genes and genomes to leave out, vocabulary (None: each record's own),
// synonyms, adjacent_copies (None or "first"), lineages (None or a path).
struct read_arguments {
  std::optional<std::string> format;
  // The same default as the `names` keyword of read() and parse().
  std::string names = "accession";
  std::optional<std::string> genes;
  std::vector<std::string> leave_out_genes;
  std::vector<std::string> leave_out_genomes;
  std::optional<std::string> vocabulary;
  // An ordered map, so reading_of adds the synonyms in alias order whatever order the Python dict
  // had.
  std::map<std::string, std::string> synonyms;
  std::optional<std::string> adjacent_copies;
  std::optional<std::string> lineages;
};

// None means the format is told from the content. An unknown word gets a ValueError that lists
// every word the table knows.
morvel::inputs::format_choice format_of(const std::optional<std::string>& format) {
  if (!format) return std::nullopt;
  if (const auto chosen = morvel::inputs::format_of_word(*format)) return chosen;
  // raise() does not return, so the function needs no final return.
  raise(PyExc_ValueError,
        "format must be " + morvel::inputs::format_words("'", "None") + ", got '" + *format + "'");
}

// Checks every string argument before anything is read, so a bad keyword gives a ValueError and no
// reading is started. `text` is null for read() and points to the bytes for parse(); it must
// outlive the reading.
reading_choice reading_of(const read_arguments& a, const std::string& file,
                          const std::string* text) {
  reading_choice asked;
  morvel::inputs::read_request& r = asked.request;
  r.file = file;
  r.text = text;
  r.format = format_of(a.format);
  // parse_genome_naming fills r.naming itself; false means a word other than the two named in the
  // message.
  if (!morvel::inputs::parse_genome_naming(a.names, r.naming))
    raise(PyExc_ValueError, "names must be 'accession' or 'organism', got '" + a.names + "'");
  // A given vocabulary is both set and marked fixed. None leaves the request's default and lets
  // each record bring its own.
  if (a.vocabulary) {
    if (!morvel::inputs::parse_vocabulary_kind(*a.vocabulary, r.vocabulary))
      raise(PyExc_ValueError,
            "vocabulary must be 'animal-mitochondrial', 'organelle', "
            "'as-written' or None, got '" +
                *a.vocabulary + "'");
    r.fixed_vocabulary = true;
  }
  // Each synonym goes into the request's own table. The first one that add_synonym refuses stops
  // here, with its fault in the message.
  for (const auto& [alias, name] : a.synonyms) {
    std::string fault;
    if (!morvel::inputs::add_synonym(r.own, alias, name, fault))
      raise(PyExc_ValueError, "synonyms: " + fault);
  }
  // Set whether or not any synonyms were given.
  r.synonyms_source = "synonyms";
  if (a.genes && *a.genes != "common" && *a.genes != "most")
    raise(PyExc_ValueError, "genes must be 'common', 'most' or None, got '" + *a.genes + "'");
  using morvel::inputs::gene_rule;
  // None gives the strict rule (every genome holds every gene exactly once); "most" gives most;
  // the check above leaves only "common" for the last branch.
  asked.choice.rule = !a.genes             ? gene_rule::strict
                      : *a.genes == "most" ? gene_rule::most
                                           : gene_rule::common;
  if (a.adjacent_copies && *a.adjacent_copies != "first")
    raise(PyExc_ValueError,
          "adjacent_copies must be 'first' or None, got '" + *a.adjacent_copies + "'");
  // The flag is true only for "first", since any other value was turned away just above.
  asked.choice.first_of_adjacent_copies = a.adjacent_copies.has_value();
  // An empty string is refused here. None becomes an empty file name through value_or, which asks
  // for no lineages file.
  if (a.lineages && a.lineages->empty()) raise(PyExc_ValueError, "lineages needs a file name");
  r.lineages_file = a.lineages.value_or("");
  // Gene patterns and genome names are passed on as given; the library matches them.
  asked.choice.gene_patterns = a.leave_out_genes;
  asked.choice.genomes = a.leave_out_genomes;
  return asked;
}

// `asked` is taken by value because the circular gene is written into this copy.
std::shared_ptr<collection> load(reading_choice asked, const std::optional<std::string>& circular) {
  // An empty gene name is refused. None becomes the empty string, which asks for no rotation.
  if (circular && circular->empty()) raise(PyExc_ValueError, "circular needs a gene name");
  asked.circular = circular.value_or("");
  // A reference into `asked`, which lives until the function returns, so the messages below can
  // name the file.
  const std::string& name = asked.request.file;
  morvel::model::read_faults faults;
  std::shared_ptr<collection> genomes;
  try {
    // The whole read, and the rotation when one is asked for, run in one library call with the GIL
    // released.
    genomes = call_library([&] {
      std::shared_ptr<collection> read = read_collection(asked, faults);
      // Rotation is tried only on a collection the reader accepted. It uses the input side's name
      // for the gene, and false means some genome lacks that gene.
      if (read && circular &&
          !morvel::model::normalize_circular(read->genomes, read->nmap, read->input.circular_gene))
        throw std::invalid_argument("circular: gene '" + *circular + "' does not occur in " + name);
      return read;
    });
  } catch (const morvel::model::unreadable_file& e) {
    raise_unreadable(e, name);
  }
  // A null collection means the reader or the choice of genes refused the file and wrote its
  // reasons into `faults`, so the caller gets a FormatError.
  if (!genomes) raise_format_error(faults, name);
  return genomes;
}

// Where a genome came from; nothing for a genome gathered from others.
const morvel::inputs::record_origin& origin_of(const genome_ref& g) {
  // Genomes gathered from other collections have no origins. They share this empty origin, which
  // is static so the returned reference outlives the call.
  static const morvel::inputs::record_origin none;
  const auto& origins = g.owner->input.origins;
  // An index past the origins gives the empty origin, so organism, accession, lineage and taxon
  // all read as ''.
  return g.index < origins.size() ? origins[g.index] : none;
}

// What the choice of genes and genomes left out, as data.
py::dict left_out_of(const collection& c) {
  // Converts the record of what was left out into plain lists and dicts, one dict per uncommon
  // gene and one per incomplete genome.
  const morvel::inputs::left_out& left = c.input.left;
  py::list uncommon;
  for (const morvel::inputs::uncommon_gene& g : left.uncommon) {
    py::dict gene;
    gene["name"] = g.name;
    gene["lacking"] = g.lacking;
    gene["repeating"] = g.repeating;
    gene["first_lacking"] = g.first_lacking;
    gene["first_repeating"] = g.first_repeating;
    uncommon.append(gene);
  }
  py::list incomplete;
  for (const morvel::inputs::incomplete_genome& g : left.incomplete) {
    py::dict genome;
    genome["name"] = g.name;
    genome["lacking"] = g.lacking;
    genome["repeating"] = g.repeating;
    incomplete.append(genome);
  }
  py::dict out;
  out["genomes"] = left.genomes;
  out["genes_by_pattern"] = left.by_pattern;
  out["uncommon_genes"] = uncommon;
  out["incomplete_genomes"] = incomplete;
  return out;
}

// ---------------------------------------------------------------------------
// Genomes and collections

genome_ref genome_at(const std::shared_ptr<collection>& genomes, py::ssize_t index) {
  // Negative indices count from the end: with 6 genomes, -1 gives 5, and -7 gives -1, which is out
  // of range.
  const auto count = static_cast<py::ssize_t>(genomes->genomes.size());
  if (index < 0) index += count;
  if (index < 0 || index >= count) throw py::index_error("genome index out of range");
  // The returned Genome holds the shared_ptr, so the collection outlives every Genome handed to
  // Python.
  return genome_ref{genomes, static_cast<std::size_t>(index)};
}

// Takes three kinds of key: a str is looked up by name, a slice gives a list, and anything else is
// taken as a position.
py::object collection_item(const std::shared_ptr<collection>& genomes, const py::object& key) {
  if (py::isinstance<py::str>(key)) {
    // The key is turned back into bytes by the surrogateescape rule, so a name that came out with
    // lone surrogates finds its genome again.
    const std::string name = as_bytes(key);
    for (std::size_t k = 0; k < genomes->names.size(); ++k)
      if (genomes->names[k] == name) return py::cast(genome_ref{genomes, k});
    // KeyError carries the key object itself, as a dict lookup does.
    PyErr_SetObject(PyExc_KeyError, key.ptr());
    throw py::error_already_set();
  }
  if (py::isinstance<py::slice>(key)) {
    std::size_t start = 0, stop = 0, step = 0, length = 0;
    // compute normalizes the slice against the number of genomes. False means it set a Python
    // error, which is passed on.
    if (!key.cast<py::slice>().compute(genomes->genomes.size(), &start, &stop, &step, &length))
      throw py::error_already_set();
    py::list items;
    // The unsigned index wraps for a negative step and still gives the right positions: [::-1]
    // over 6 genomes starts at 5, and adding the step stored as 2^64 - 1 gives 4, then 3, down to
    // 0.
    for (std::size_t k = 0; k < length; ++k, start += step)
      items.append(genome_ref{genomes, start});
    return std::move(items);
  }
  // Any other key goes through Python's int() and then genome_at, so negative positions count from
  // the end.
  return py::cast(genome_at(genomes, py::cast<py::ssize_t>(py::int_(key))));
}

std::string genome_text(const genome_ref& g) {
  std::string text;
  // Writes the order through the collection's own gene table, the way the command line writes a
  // genome.
  morvel::model::gene_text(&g.table()).gene_order(text, g.genome().getChromosom());
  return text;
}

// The genomes of `genomes`, a GeneOrders or an iterable of Genome objects,
// numbered alike.
std::shared_ptr<const collection> collection_of(const py::handle& genomes) {
  // A GeneOrders is used as it is, with no copy, since its genomes already share one numbering.
  if (py::isinstance<collection>(genomes)) return genomes.cast<std::shared_ptr<collection>>();
  std::vector<genome_ref> members;
  for (const py::handle item : py::iter(genomes)) {
    // Each item must be a Genome. The first item of another type ends the call with a TypeError
    // that names that type.
    if (!py::isinstance<genome_ref>(item))
      throw py::type_error("expected a GeneOrders or Genome objects, got an item of type " +
                           py::str(py::type::of(item).attr("__name__")).cast<std::string>());
    members.push_back(item.cast<genome_ref>());
  }
  // gather renumbers every genome into the first one's numbering. It raises ValueError where the
  // genes differ; an empty iterable gives an empty collection.
  return gather(members);
}

// Two genomes numbered alike: themselves, or copies when their files number
// the genes differently.
struct genome_pair {
  // Keeps alive whichever collection the pointers below point into: the shared original, or a
  // collection gathered just for this pair.
  std::shared_ptr<const collection> owner;
  const genom* from;
  const genom* to;
  const std::string* from_name;
  const std::string* to_name;
  const std::vector<std::string>* table;
};

// Genomes that are numbered alike are used in place. Otherwise both are copied into one new
// collection in a's numbering, which raises ValueError when they do not hold the same genes.
genome_pair pair_of(const genome_ref& a, const genome_ref& b) {
  if (same_numbering(a, b))
    return {a.owner, &a.genome(), &b.genome(), &a.name(), &b.name(), &a.table()};
  std::shared_ptr<const collection> both = gather({a, b});
  return {both,       &both->genomes[0], &both->genomes[1], &both->names[0], &both->names[1],
          &both->nmap};
}

// ---------------------------------------------------------------------------
// One pair

// The failure message of a scenario whose replay does not end in the second
// genome, as the command line writes it (to standard output) before it ends.
[[noreturn]] void replay_failed(const genome_pair& p,
                                const morvel::scenario::scenario_record& record) {
  // Writes the whole block exactly as the command line would, so that the error line inside it
  // reads the same as the command line's.
  std::string block;
  morvel::scenario::scenario_block_writer(p.table).append(block, *p.from_name, *p.to_name, *p.from,
                                                          *p.to, record);
  // Keeps the text from the last error header on. If the header is missing, the whole block
  // becomes the message.
  const std::string::size_type at = block.rfind("ERROR: Scenario does not transform ");
  std::string message = block.substr(at == std::string::npos ? 0 : at);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  // Thrown inside call_library, so the caller gets morvel.Error carrying this message.
  throw morvel::model::fatal_error(message, true);
}

// Only "internal" acts here; "replay" is handled in record_of, which has a record to shorten.
void fail_if_injected(const std::string& how) {
  // Under call_library's trap, the fatal error comes back as morvel.Error and does not end the
  // interpreter.
  if (how == "internal")
    morvel::model::fatal(std::cerr, "internal error: failure injected for a test");
}

// The search level an `improve` argument names (its number, 0 for none).
morvel::scenario::search_level parse_improve(long long improve) {
  // The starting value is overwritten when search_level_of accepts the number. A refused one, such
  // as 1, gets a ValueError that lists the valid numbers.
  morvel::scenario::search_level level = morvel::scenario::search_level::procedure;
  if (!morvel::scenario::search_level_of(improve, level))
    raise(PyExc_ValueError, "improve must be " + morvel::scenario::search_level_numbers(true) +
                                ", got " + std::to_string(improve));
  return level;
}

// The record of the pair at the search's level; `scratch` holds it when a
// test shortens it.
const morvel::scenario::scenario_record& record_of(morvel::scenario::level_search& search,
                                                   const genome_pair& p,
                                                   const std::string& injected,
                                                   morvel::scenario::scenario_record& scratch) {
  // An "internal" failure strikes before any search is done.
  fail_if_injected(injected);
  // The record belongs to `search`, so the returned reference stays valid only while the caller
  // keeps that search alive.
  const morvel::scenario::scenario_record& record = search.scenario(*p.from, *p.to);
  // With no failure asked for, or an empty scenario that cannot be shortened, the search's own
  // record is returned.
  if (injected != "replay" || record.steps.empty()) return record;
  // The copy without its last step stops one step short of the second genome, so the caller's
  // replay check fails as it would for a faulty scenario.
  scratch = record;
  scratch.steps.pop_back();
  return scratch;
}

struct step_info {
  morvel::model::event_kind kind;
  // One name list for an inversion; two for the other kinds, in the order the record holds the
  // sets.
  std::vector<std::vector<std::string>> genes;  // one set, or two
  std::vector<std::string> order;               // after the step
  std::string text;                             // the event's text form
};

// The steps of `record` replayed from `from`, each with its text and the
// order after it, and in `end` the order it ends in; false when a step does
// not apply.
bool replayed_steps(const morvel::scenario::scenario_record& record, const std::vector<int>& from,
                    const morvel::model::gene_text& text, std::vector<step_info>& steps,
                    std::vector<int>& end) {
  // Replays the record step by step from `from` and collects each step's sets, resulting order and
  // text. The caller must still compare `end` with the target, since every step can apply and the
  // order still end elsewhere.
  morvel::scenario::scenario_replay replay;
  replay.start(from);
  for (const morvel::scenario::scenario_record::step& s : record.steps) {
    // A step that does not apply to the current order stops the replay with false, leaving the
    // steps gathered so far.
    if (!replay.apply(record, s)) return false;
    step_info info;
    info.kind = s.kind;
    // The first set runs from first_set(s) up to second_set(s); the second, for the other kinds,
    // runs from second_set(s) to genes.data() + s.end.
    info.genes.push_back(gene_names(text, record.first_set(s), record.second_set(s)));
    if (s.kind != morvel::model::event_kind::inversion)
      info.genes.push_back(gene_names(text, record.second_set(s), record.genes.data() + s.end));
    // The order is read after the step is applied, so each Step shows the order it produces.
    info.order = signed_names(text, replay.order());
    // second_set(s) is passed twice, as the end of the first set and the start of the second,
    // because the two sets are adjacent in record.genes.
    text.event(info.text, s.kind, record.first_set(s), record.second_set(s), record.second_set(s),
               record.genes.data() + s.end);
    steps.push_back(std::move(info));
  }
  // The final order goes back to the caller for comparison with the target genome.
  end = replay.order();
  return true;
}

std::vector<step_info> scenario(const genome_ref& a, const genome_ref& b, long long improve) {
  // Parsing the level, pairing the genomes and taking the requested failure all happen while the
  // GIL is held, since they can raise Python errors or touch the shared failure string.
  const morvel::scenario::search_level level = parse_improve(improve);
  const genome_pair p = pair_of(a, b);
  const std::string injected = take_injected_failure();
  return call_library([&] {
    std::vector<step_info> steps;
    // Equal orders give an empty list and no search. A requested failure has still been taken, so
    // it is used up.
    if (*p.from == *p.to) return steps;
    // Each call builds its own search, so calls from different threads share no search state.
    morvel::scenario::level_search search(level);
    morvel::scenario::scenario_record scratch;
    const morvel::scenario::scenario_record& record = record_of(search, p, injected, scratch);
    const morvel::model::gene_text text(p.table);
    std::vector<int> end;
    // The scenario is checked both ways: a step that does not apply, or an end order different
    // from b's, fails as the command line fails.
    if (!replayed_steps(record, p.from->getChromosom(), text, steps, end) ||
        end != p.to->getChromosom())
      replay_failed(p, record);
    return steps;
  });
}

// Builds the same block the command line prints: the search's record written against a's and b's
// orders, or the equality lines when they match.
std::string block(const genome_ref& a, const genome_ref& b, long long improve) {
  const morvel::scenario::search_level level = parse_improve(improve);
  const genome_pair p = pair_of(a, b);
  const std::string injected = take_injected_failure();
  return call_library([&] {
    std::string text;
    if (*p.from == *p.to) {
      // Equal orders get the equality lines, "A = B" and an empty line, with no search.
      morvel::scenario::append_equality_lines(text, *p.from_name, *p.to_name);
      return text;
    }
    morvel::scenario::level_search search(level);
    morvel::scenario::scenario_record scratch;
    const morvel::scenario::scenario_record& record = record_of(search, p, injected, scratch);
    // append returns false when the record's replay does not reach b; then the command line's
    // error text becomes morvel.Error.
    if (!morvel::scenario::scenario_block_writer(p.table).append(text, *p.from_name, *p.to_name,
                                                                 *p.from, *p.to, record))
      replay_failed(p, record);
    return text;
  });
}

// The pair's length at an `improve` level, counted as `morvel -d` counts it,
// then `then(level, pair, length)`.
template <class Then>
unsigned int with_length(const genome_ref& a, const genome_ref& b, long long improve, Then then) {
  const morvel::scenario::search_level level = parse_improve(improve);
  const genome_pair p = pair_of(a, b);
  const std::string injected = take_injected_failure();
  return call_library([&] {
    // Only "internal" matters here, since no record is built that "replay" could shorten; a
    // "replay" request is used up all the same.
    fail_if_injected(injected);
    morvel::model::step_counter counter;
    // set_first must come before count: the counter prepares on a's order, and count then measures
    // b against it.
    counter.set_first(*p.from);
    morvel::scenario::level_search search(level);
    // The level's search turns the counter's base count into the length at that level, the number
    // `morvel -d` prints.
    return then(level, p, search.length(*p.from, *p.to, counter.count(*p.to)));
  });
}

unsigned int distance(const genome_ref& a, const genome_ref& b, long long improve) {
  return with_length(a, b, improve,
                     [](morvel::scenario::search_level, const genome_pair&, unsigned int length) {
                       // The length is returned as it stands.
                       return length;
                     });
}

unsigned int lower_bound(const genome_ref& a, const genome_ref& b, long long improve) {
  return with_length(
      a, b, improve,
      [](morvel::scenario::search_level level, const genome_pair& p, unsigned int length) {
        // lower_bound_at works from the level, both orders and the length just counted.
        return morvel::scenario::lower_bound_at(level, *p.from, *p.to, length);
      });
}

// ---------------------------------------------------------------------------
// All pairs

morvel::outputs::phylip_mode parse_kind(const std::string& kind) {
  // Starts at directional, so "directional" needs no parse. The empty string is turned away before
  // parse_phylip_mode sees it.
  morvel::outputs::phylip_mode mode = morvel::outputs::phylip_mode::directional;
  if (kind == "directional" || (kind != "" && morvel::outputs::parse_phylip_mode(kind, mode)))
    return mode;
  // Reached for any word parse_phylip_mode refuses, and for the empty string.
  raise(PyExc_ValueError, "kind must be 'directional', 'min', 'max' or 'mean', got '" + kind + "'");
}

unsigned int parse_threads(long long threads) {
  // 0 asks for one thread per core; the top limit matches the command line's.
  constexpr long long most = 1024;  // as the command line's --threads
  if (threads < 0 || threads > most)
    raise(PyExc_ValueError, "threads must be a whole number from 0 (one per core) to " +
                                std::to_string(most) + ", got " + std::to_string(threads));
  // The range check above makes the cast exact.
  return static_cast<unsigned int>(threads);
}

// How often the waiting thread looks for Ctrl-C: the loop stops within about
// this long plus the time of the pairs it is on.
constexpr std::chrono::milliseconds signal_poll(100);

// The length of every ordered pair of `genomes` into `lengths`, computed by the
// library's pair loop (only counted, as `morvel -d` does) on `threads`
// threads in the background while this thread, with the GIL released, looks
// for signals. A KeyboardInterrupt (or any exception a signal handler
// raises) stops the loop and propagates.
void all_lengths(const collection& genomes, unsigned int threads,
                 morvel::scenario::search_level level, morvel::outputs::length_matrix& lengths) {
  // The loop holds pointers into `genomes`, so the collection must outlive the run; the caller
  // keeps it behind a shared_ptr.
  morvel::run::pair_loop loop;
  loop.genomes = &genomes.genomes;
  loop.names = &genomes.names;
  // Only the lengths, counted as `morvel -d` counts them; no lines.
  morvel::outputs::output_request request;
  request.lines = morvel::run::pair_lines::none;
  // The lengths follow the chosen search level, as `morvel -d --improve=LEVEL` computes them.
  request.level = level;
  loop.plan = morvel::outputs::plan_run(request);
  loop.threads = threads;
  loop.first_end = static_cast<unsigned int>(genomes.genomes.size());
  // The matrix observes every pair the loop finishes and collects its length.
  loop.observers.push_back(&lengths);

  // Taken while the GIL is still held, before the library call releases it.
  const std::string injected = take_injected_failure();
  bool interrupted = false;
  morvel::run::run_status status = call_library([&] {
    // The requested failure is attached to pair 0, so the first pair computed fails.
    if (!injected.empty()) morvel::run::set_pair_failure_for_tests(0, injected);
    morvel::run::background_run run(loop);
    // wait_for returns true once the run has ended. Until then, every 100 ms, the GIL is taken
    // back just long enough to let Python's signal handlers run.
    while (!run.wait_for(signal_poll)) {
      py::gil_scoped_acquire acquire;
      // A nonzero result means a handler raised, KeyboardInterrupt for Ctrl-C, and that exception
      // is now set.
      if (PyErr_CheckSignals() != 0) {
        interrupted = true;
        // The stop is requested and the loop is left; the run's status is read afterwards.
        run.request_stop();
        break;
      }
    }
    morvel::run::run_status ended = run.status();
    // The failure setting is cleared with pair index 2^64 - 1 and no kind, so later runs are
    // unaffected.
    if (!injected.empty())
      morvel::run::set_pair_failure_for_tests(static_cast<std::uint64_t>(-1), "");
    return ended;
  });
  // Checked before the status, so an interrupted run raises the signal's own exception and not
  // morvel.Error.
  if (interrupted) throw py::error_already_set();
  switch (status.how) {
    case morvel::run::run_status::ending::done:
      return;
    case morvel::run::run_status::ending::fatal:
      // A fatal error keeps the library's message. raise() does not return, so it cannot fall into
      // the next case.
      raise(error_type, status.message);
    case morvel::run::run_status::ending::replay_failed:
    case morvel::run::run_status::ending::write_failed:
    case morvel::run::run_status::ending::stopped:
      break;
  }
  // Every other ending, a stop among them, means the matrix is incomplete, so it is never
  // returned.
  raise(error_type, "the pair loop ended before its last pair");
}

py::object numpy_or_none() {
  try {
    return py::module_::import("numpy");
  } catch (py::error_already_set& e) {
    // ModuleNotFoundError is a subclass of ImportError, so a missing NumPy gives None. Any other
    // failure while importing is passed on.
    if (!e.matches(PyExc_ImportError)) throw;
    return py::none();
  }
}

// The matrix `mode` of `lengths` (n x n): a NumPy array filled from the
// lengths directly (int32, or float64 for the mean), or nested lists.
template <class T>
py::object as_matrix(const std::vector<unsigned int>& lengths, std::size_t n,
                     morvel::outputs::phylip_mode mode) {
  // The directional matrix is the lengths themselves (0 on the diagonal).
  const auto entry = [&](std::size_t i, std::size_t j) {
    // The directional entry is row i, column j of the row-major lengths: with n = 3, entry (0, 2)
    // is lengths[2].
    if (mode == morvel::outputs::phylip_mode::directional)
      return static_cast<T>(lengths[i * n + j]);
    // A symmetric kind folds both directions: with n = 3, entry (0, 2) folds lengths[2] with
    // lengths[6]. The diagonal is 0.
    return i == j ? T(0)
                  : static_cast<T>(morvel::outputs::folded_length(lengths[i * n + j],
                                                                  lengths[j * n + i], mode));
  };
  // Without NumPy the same entries come back as a list of row lists.
  if (numpy_or_none().is_none()) {
    py::list rows;
    for (std::size_t i = 0; i < n; ++i) {
      py::list row;
      for (std::size_t j = 0; j < n; ++j) row.append(entry(i, j));
      rows.append(std::move(row));
    }
    return std::move(rows);
  }
  // A C-ordered n x n array, so element (i, j) is at i * n + j, the same layout as the lengths.
  py::array_t<T> matrix({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(n)});
  T* out = matrix.mutable_data();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) out[i * n + j] = entry(i, j);
  return std::move(matrix);
}

py::object matrix(const py::object& genomes, const std::string& kind, long long threads,
                  long long improve) {
  // Every argument is checked before the pairs are computed, so a bad keyword fails at once.
  const morvel::outputs::phylip_mode mode = parse_kind(kind);
  const unsigned int thread_count = parse_threads(threads);
  const morvel::scenario::search_level level = parse_improve(improve);
  const std::shared_ptr<const collection> set = collection_of(genomes);
  // The matrix is sized for every genome before the loop fills it.
  morvel::outputs::length_matrix lengths(set->genomes.size());
  all_lengths(*set, thread_count, level, lengths);
  const std::size_t n = set->genomes.size();
  // The mean gets float64 so that it is not truncated to a whole number; the other kinds fit
  // int32.
  if (mode == morvel::outputs::phylip_mode::mean)
    return as_matrix<double>(lengths.lengths(), n, mode);
  return as_matrix<std::int32_t>(lengths.lengths(), n, mode);
}

std::string tree(const py::object& genomes, const std::string& kind, long long threads,
                 long long improve) {
  const morvel::outputs::phylip_mode mode = parse_kind(kind);
  // Neighbour joining needs a symmetric matrix, so the directional kind is refused here, before
  // any pairs are computed.
  if (mode == morvel::outputs::phylip_mode::directional)
    raise(PyExc_ValueError,
          "a tree needs a symmetric matrix: kind must be 'min', 'max' or "
          "'mean', got '" +
              kind + "'");
  const unsigned int thread_count = parse_threads(threads);
  const morvel::scenario::search_level level = parse_improve(improve);
  const std::shared_ptr<const collection> set = collection_of(genomes);
  morvel::outputs::length_matrix lengths(set->genomes.size());
  all_lengths(*set, thread_count, level, lengths);
  // Joining and writing the Newick text run as a second library call, with the GIL released and
  // under the trap.
  return call_library([&] {
    const std::size_t n = set->genomes.size();
    return morvel::outputs::write_newick(
        morvel::outputs::neighbour_joining(
            morvel::outputs::symmetric_lengths(lengths.lengths(), n, mode), n),
        set->names);
  });
}

// ---------------------------------------------------------------------------
// Histories on a tree

struct history_node {
  std::string name;
  std::optional<std::string> parent;  // none at the root
  std::vector<std::string> children;
  std::vector<std::string> order;
  // True when an equally short history would give this node another order.
  bool undetermined = false;
  std::vector<step_info> events;  // from the parent's order to this node's
};

struct history_result {
  std::string newick;               // node names as labels, events as lengths
  std::vector<history_node> nodes;  // preorder
  std::vector<std::string> notes;   // what the command line writes to standard error
  // The number of events over all branches.
  std::size_t total = 0;
};

history_result history(const py::object& genomes, const std::string& tree,
                       const std::vector<std::string>& outgroup, bool prune, long long improve) {
  const morvel::scenario::search_level level = parse_improve(improve);
  const std::shared_ptr<const collection> set = collection_of(genomes);
  morvel::outputs::ancestors_request request;
  request.tree = tree;
  request.outgroup = outgroup;
  request.prune = prune;
  request.level = level;
  // The source names the input for the library's messages and decisions.
  request.input = set->source;
  morvel::history::lineage_history h;
  history_result result;
  std::string error;
  // The inference runs under the trap. A false result comes back with the command line's message
  // in `error`.
  const bool done = call_library([&] {
    return morvel::outputs::infer_ancestors(
        request, set->genomes, set->names, set->nmap,
        morvel::inputs::compared_lineages(set->names, set->input), h, result.notes, error);
  });
  // A faulty tree or outgroup is the caller's error, so it becomes ValueError and not
  // morvel.Error.
  if (!done) raise(PyExc_ValueError, error);
  // The conversion also runs in the library, with the GIL released, since replaying every branch
  // can take a while.
  return call_library([&] {
    std::ostringstream newick;
    morvel::outputs::write_history_newick(newick, h);
    result.newick = newick.str();
    result.total = h.total_events();
    result.notes.push_back(morvel::outputs::history_summary(h));
    const morvel::model::gene_text text(h.gene_names.empty() ? nullptr : &h.gene_names);
    // Nodes are listed in preorder, so the root comes first, as History.nodes and History.root
    // expect.
    for (int node : h.tree.preorder()) {
      history_node out;
      out.name = h.node_names[node];
      const int parent = h.tree.nodes[node].parent;
      // The root has no parent and stays None, which HistoryNode.parent shows.
      if (parent >= 0) out.parent = h.node_names[parent];
      for (int child : h.tree.nodes[node].children) out.children.push_back(h.node_names[child]);
      out.order = signed_names(text, h.orders[node]);
      out.undetermined = h.undetermined[node];
      std::vector<int> end;
      // Each non-root branch is replayed from its parent's order, and it must end in this node's
      // order. Otherwise the internal error becomes morvel.Error.
      if (parent >= 0 &&
          (!replayed_steps(h.branch[node], h.orders[parent], text, out.events, end) ||
           end != h.orders[node]))
        morvel::model::fatal(std::cerr, "morvel: internal error: the events of the branch to '" +
                                            out.name + "' do not replay");
      result.nodes.push_back(std::move(out));
    }
    return result;
  });
}

// ---------------------------------------------------------------------------
// Docstrings

// `doc` with "{formats}" replaced by the words of the input formats, each
// within `quote`, so that a format added to the table is documented here.
std::string with_format_words(std::string doc, const std::string& quote) {
  // Replaces every occurrence of the mark, so one docstring can name the formats more than once.
  const std::string mark = "{formats}";
  const std::string words = morvel::inputs::format_words(quote);
  for (std::size_t at; (at = doc.find(mark)) != std::string::npos;)
    doc.replace(at, mark.size(), words);
  return doc;
}

// The module's docstring; its example names a file read relative to the working directory.
constexpr const char* module_doc = R"doc(Rearrangement scenarios of gene orders.

Read a gene-order file, then compare its genomes pair by pair: the scenario
of rearrangements (inversions, transpositions, inverse transpositions and
TDRLs) that turns one gene order into another, its length, the text block the
command line prints for the pair, the matrix of all pairs' lengths, and a
neighbour-joining tree of it.

    >>> import morvel
    >>> genomes = morvel.read("examples/mito.txt")
    >>> genomes.names[:2]
    ['Reference', 'Inverted']
    >>> morvel.distance(genomes[0], genomes[1])
    1
    >>> [str(step) for step in morvel.scenario(genomes["Reference"], genomes["Inverted"])]
    ['inversion(trnK atp8 atp6 cox3 )']
    >>> morvel.matrix(genomes, kind="max").shape
    (6, 6)

Every failure raises an exception and leaves the interpreter running: a file
with faults raises FormatError (a ValueError) listing them, a file that cannot
be read OSError, a failure of the library morvel.Error. The library computes
with the GIL released; matrix() and tree() answer Ctrl-C while they
compute the pairs.
)doc";

// "{formats}" is filled in at import by with_format_words, so the list of format words follows the
// formats' table.
constexpr const char* read_doc_template = R"doc(Read a gene-order file, GenBank or GFF3 file.

The format is told from the content as the command line tells it (a first
line LOCUS: GenBank; a "##" GFF3 pragma or nine tab-separated columns: GFF3;
otherwise the gene-order text format), gzip-compressed or not; format=
{formats} forces one. The text format is the command
line's: ">name" lines start genomes, the gene lines under them list gene
names separated by spaces ("-name" on the reverse strand), lines starting
with "#", "(" or "]" are comments. Annotated records are named by accession
(names="organism": organism and accession) and their genes through the
gene vocabulary (vocabulary= imposes one: "animal-mitochondrial",
"organelle", "as-written"; synonyms= a dict of your own alias -> name).

Unless genes="common" or "most", adjacent_copies="first", or genes or
genomes are left out (leave_out_genes= patterns such as "trn*",
leave_out_genomes= names), every genome must hold every gene of the file
exactly once. genes="common" keeps the genes every genome holds exactly
once; genes="most" leaves out genomes as well, for the largest table of
genes and genomes (the command line's --genes=most); adjacent_copies="first"
keeps one of the copies of a gene that follow each other on one strand.
What was left out is in the result's left_out, as data, and its notes hold
what the command line writes to standard error. lineages= a file of
NAME<TAB>LINEAGE lines sets the genomes' lineages (--lineages); each
Genome has its organism, accession, lineage and taxon.

circular: a gene name, to read every genome as circular: each is rotated to
begin with that gene in forward orientation, mirrored first where it stands
on the reverse strand (the command line's --circular=GENE).

Returns a GeneOrders. Raises FormatError (a ValueError) with the list of
faults when the file breaks the format, OSError when it cannot be read, and
ValueError when the circular gene does not occur.
)doc";

// Used as it is, with no format words to fill in.
constexpr const char* parse_doc = R"doc(Read gene orders from text, as read() reads a file.

The text is what a gene-order file holds; messages and GeneOrders.source
call it "<text>". Raises FormatError with the list of faults when the text
breaks the format, and ValueError when the circular gene does not occur.
)doc";

// Shared by scenario(); the improve levels listed match parse_improve.
constexpr const char* scenario_doc = R"doc(The scenario that turns genome a into genome b.

A list of Step, in the order they apply to a; empty for equal gene orders.
Applied one after the other, the steps turn a into b: the last step's order
is b's. The two genomes may come from different files if they hold the same
genes (b is then read in a's gene numbering). Raises morvel.Error if the
scenario fails its own check (it never does on valid input).
improve: 0 (the default), or 2, 3 or 4 for the scenario of --improve,
  --improve=3 or --improve=4 (shorter, at some extra cost; 4 searches pairs
  of at most 50 strips, larger ones keep the scenario of 3); ValueError for
  any other value.
)doc";

// The block's layout as append_equality_lines and scenario_block_writer write it.
constexpr const char* block_doc = R"doc(The text the command line prints for the pair (a, b).

For different gene orders the block "A --> B:", a's gene order, then for
every step a tab and the step and the order after it, and an empty line; for
equal ones "A = B" and an empty line. Byte for byte what `morvel -f FILE`
prints for that pair (with --improve=LEVEL for improve=2, 3 or 4, as in scenario).
)doc";

// The kinds listed match parse_kind, and the result types match as_matrix.
constexpr const char* matrix_doc = R"doc(The scenario lengths of all pairs of genomes.

genomes: a GeneOrders or an iterable of Genome objects.
kind: "directional" (row i, column j: from genome i to genome j), or the
  symmetric "min", "max" or "mean" of the two directions.
threads: computing threads; 0 means one per core.
improve: 0, or 2, 3 or 4 for the lengths of --improve or --improve=LEVEL.

A NumPy array (int32; float64 for "mean") when NumPy can be imported, else a
list of lists. The values of `morvel -d` and `morvel --phylip[=KIND]`. The
computation runs with the GIL released and stops on Ctrl-C
(KeyboardInterrupt).
)doc";

// Only the symmetric kinds, as tree() enforces.
constexpr const char* tree_doc = R"doc(The neighbour-joining tree of the genomes as Newick text.

The tree of matrix(genomes, kind, threads, improve), kind being "min", "max" or
"mean", with the genome names as labels (quoted where Newick needs it); one
line ending in ";\n".
)doc";

// The tree faults listed come back as ValueError through history()'s error path.
constexpr const char* history_doc =
    R"doc(The ancestral gene orders on a tree, and the events of every branch.

genomes: a GeneOrders (or an iterable of Genome objects; the taxonomy needs
  a GeneOrders read from annotated records, which carry the lineages).
tree: "taxonomy" (the records' lineages), "distance" (the neighbour-joining
  tree of tree(), rooted by the outgroup or at its midpoint), or the path of
  a Newick file whose leaves are genome names.
outgroup: leaf names that root the tree (needed for an unrooted one).
prune: cut the tree down to the genomes present, leaving out genomes
  without a leaf.
improve: 0, or 2, 3 or 4 for the scenarios of --improve or --improve=LEVEL.

Returns a History: what `morvel --ancestors=TREE` writes to --events,
--ancestors-orders and --ancestors-tree. Raises ValueError, with the command
line's message, for a faulty tree (malformed Newick with line and column,
duplicate leaves, a leaf without a genome or a genome without a leaf, fewer
than two genomes, an unrooted tree without an outgroup, an unknown outgroup,
no lineages for the taxonomy).
)doc";

}  // namespace

// Runs once, when Python first imports the module: it sets the exception types and registers every
// class and function.
PYBIND11_MODULE(morvel, m) {
  // The docstrings that name the input formats, kept for the module's life.
  static const std::string read_doc = with_format_words(read_doc_template, "\"");
  // The read() docstring quotes format words with double quotes; this one, for GeneOrders.format,
  // uses single quotes.
  static const std::string format_doc =
      with_format_words("The format the file was read in: {formats}.", "'");
  m.doc() = module_doc;
  // The version comes from a macro given at build time.
  m.attr("__version__") = MORVEL_VERSION;

  // morvel.Error derives from RuntimeError, so code that catches RuntimeError also sees library
  // failures.
  error_type = PyErr_NewExceptionWithDoc(
      "morvel.Error", "A failure of the library: the message the command line would write.",
      PyExc_RuntimeError, nullptr);
  m.add_object("Error", py::handle(error_type));  // the module keeps a reference
  // FormatError has two bases, so both `except morvel.Error` and `except ValueError` catch a file
  // with faults.
  py::tuple format_bases = py::make_tuple(py::handle(error_type), py::handle(PyExc_ValueError));
  format_error_type = PyErr_NewExceptionWithDoc(
      "morvel.FormatError",
      "A gene-order file with faults. `faults` lists them, one message each, as the command "
      "line writes them; str() is the faults and the closing line.",
      format_bases.ptr(), nullptr);
  m.add_object("FormatError", py::handle(format_error_type));

  // A Genome is a genome_ref held by value; its shared_ptr keeps the whole GeneOrders alive for as
  // long as the Genome exists.
  py::class_<genome_ref>(m, "Genome", "One named gene order of a GeneOrders.")
      .def_property_readonly(
          "name", [](const genome_ref& g) { return as_text(g.name()); }, "The genome's name.")
      .def_property_readonly(
          "genes",
          [](const genome_ref& g) {
            // A reference into the collection, which the genome_ref keeps alive for this call.
            const std::vector<int>& order = g.genome().getChromosom();
            return as_texts(gene_names(morvel::model::gene_text(&g.table()), order.data(),
                                       order.data() + order.size()));
          },
          "The gene names in order, without orientation.")
      .def_property_readonly(
          "signs",
          [](const genome_ref& g) {
            std::vector<int> signs;
            // Only the sign of each gene number is kept: 1 forward, -1 reverse.
            for (int v : g.genome().getChromosom()) signs.push_back(v < 0 ? -1 : 1);
            return signs;
          },
          "The orientation of each gene in order: 1 forward, -1 reverse.")
      .def_property_readonly(
          "order",
          [](const genome_ref& g) {
            return as_texts(
                signed_names(morvel::model::gene_text(&g.table()), g.genome().getChromosom()));
          },
          "The signed gene order as names, a reversed gene preceded by '-'.")
      .def_property_readonly(
          "numbers", [](const genome_ref& g) { return g.genome().getChromosom(); },
          "The signed gene order as gene numbers: gene k is gene_names[k - 1] of its "
          "GeneOrders, negative on the reverse strand.")
      .def_property_readonly(
          "organism", [](const genome_ref& g) { return as_text(origin_of(g).organism); },
          "The organism its record names ('' when none).")
      .def_property_readonly(
          "accession", [](const genome_ref& g) { return as_text(origin_of(g).accession); },
          "The accession with version of its record ('' for the text format).")
      .def_property_readonly(
          "lineage", [](const genome_ref& g) { return as_text(origin_of(g).lineage); },
          "The lineage, ';'-separated as GenBank writes it, from its record or from "
          "lineages= ('' when none).")
      .def_property_readonly(
          "taxon", [](const genome_ref& g) { return as_text(origin_of(g).taxon); },
          "The taxon id of its record's source ('' when none).")
      .def(
          "__len__", [](const genome_ref& g) { return g.genome().size(); }, "The number of genes.")
      .def(
          "__str__", [](const genome_ref& g) { return as_text(genome_text(g)); },
          "The gene order as the command line writes it.")
      .def(
          "__repr__",
          [](const genome_ref& g) {
            // The name goes through as_text and repr, so names that are not UTF-8 show with their
            // surrogates escaped.
            return "<Genome " + py::repr(as_text(g.name())).cast<std::string>() + " of " +
                   std::to_string(g.genome().size()) + " genes>";
          },
          "The genome's name and number of genes: <Genome 'Reference' of 16 genes>.");

  // The shared_ptr holder matches what load() and gather() return, so Python shares ownership with
  // every genome_ref.
  py::class_<collection, std::shared_ptr<collection>>(
      m, "GeneOrders",
      "The genomes of one file, in file order: a sequence of Genome. Index by position, "
      "slice, or by genome name (the first genome of that name).")
      .def(
          "__len__", [](const collection& c) { return c.genomes.size(); }, "The number of genomes.")
      .def("__getitem__", &collection_item, py::arg("key"),
           "The Genome at a position (negative from the end), a list of Genome for a slice, "
           "or the first genome of a name. Raises IndexError or KeyError when there is none.")
      .def(
          "__iter__",
          [](const std::shared_ptr<collection>& c) {
            // Iterating goes through a full slice, so it yields a list of Genome taken at the
            // moment iteration starts.
            return py::iter(collection_item(c, py::slice(py::none(), py::none(), py::none())));
          },
          "The genomes in file order.")
      .def_property_readonly(
          "names", [](const collection& c) { return as_texts(c.names); },
          "The genome names in order, as str: bytes that are not UTF-8 as lone surrogates "
          "(name.encode('utf-8', 'surrogateescape') gives the bytes).")
      .def_property_readonly(
          "gene_names",
          [](const collection& c) {
            // Entry 0 of the table is skipped because genes are numbered from 1. The guard keeps
            // an empty table from being read at begin() + 1.
            return as_texts(
                std::vector<std::string>(c.nmap.begin() + (c.nmap.empty() ? 0 : 1), c.nmap.end()));
          },
          "The gene-name table: gene k (as in Genome.numbers) is gene_names[k - 1]. Genes are "
          "numbered in order of first appearance in the file.")
      .def_property_readonly(
          "source", [](const collection& c) { return c.source; },
          "The path the genomes were read from ('<text>' for parse()).")
      .def_property_readonly(
          "format",
          [](const collection& c) { return morvel::inputs::description_of(c.input.format).word; },
          format_doc.c_str())
      .def_property_readonly(
          "left_out", &left_out_of,
          "What the choice of genes and genomes left out: a dict of 'genomes' (names, "
          "file order), 'genes_by_pattern' (names), 'uncommon_genes' (genes=\"common\" "
          "or \"most\": one dict per gene, with 'name', how many genomes are 'lacking' or "
          "'repeating' it, and the 'first_lacking' and 'first_repeating' of them) and "
          "'incomplete_genomes' (genes=\"most\": one dict per genome left out, file order, "
          "with 'name', the kept genes it is 'lacking' and those it is 'repeating' as "
          "(name, copies) pairs).")
      .def_property_readonly(
          "notes", [](const collection& c) { return c.input.notes; },
          "The lines the command line writes to standard error for this file that are no "
          "error: names no vocabulary rule knew, what was left out, the hint at circular.")
      .def(
          "__repr__",
          [](const collection& c) {
            // The gene count is the table's size minus its unused entry 0, or 0 for an empty
            // table.
            return "<GeneOrders of " + std::to_string(c.genomes.size()) + " genomes, " +
                   std::to_string(c.nmap.empty() ? 0 : c.nmap.size() - 1) + " genes, from " +
                   py::repr(py::str(c.source)).cast<std::string>() + ">";
          },
          "The numbers of genomes and genes, and the source: <GeneOrders of 6 genomes, 16 "
          "genes, from 'examples/mito.txt'>.");

  py::class_<step_info>(m, "Step", "One rearrangement of a scenario.")
      .def_property_readonly(
          "kind", [](const step_info& s) { return morvel::model::event_name(s.kind); },
          "'inversion', 'transposition', 'inverse transposition' or 'tdrl'.")
      .def_property_readonly(
          "genes",
          [](const step_info& s) {
            // A tuple of one list for an inversion, two for the other kinds.
            py::tuple sets(s.genes.size());
            for (std::size_t k = 0; k < s.genes.size(); ++k) sets[k] = as_texts(s.genes[k]);
            return sets;
          },
          "The gene sets as the text form writes them: a tuple of one list of names for an "
          "inversion, two for the other kinds (the inverted block of an inverse "
          "transposition first; the genes a TDRL keeps in the first copy first).")
      .def_property_readonly(
          "order", [](const step_info& s) { return as_texts(s.order); },
          "The signed gene order after the step, as names.")
      .def(
          "__str__", [](const step_info& s) { return as_text(s.text); },
          "The step as the command line writes it: 'inversion(trnK atp8 )'.")
      .def(
          "__repr__", [](const step_info& s) { return as_text("<Step " + s.text + ">"); },
          "The step's text in angle brackets: <Step inversion(trnK atp8 )>.");

  using strings = std::vector<std::string>;
  using names_map = std::map<std::string, std::string>;
  using maybe = std::optional<std::string>;
  // The path uses pybind11's filesystem caster, so both str and os.PathLike objects are accepted.
  // `circular` may be positional; every argument after it is keyword-only.
  m.def(
      "read",
      [](const std::filesystem::path& path, const maybe& circular, const maybe& format,
         const std::string& names, const maybe& genes, const strings& leave_out_genes,
         const strings& leave_out_genomes, const maybe& vocabulary, const names_map& synonyms,
         const maybe& adjacent_copies, const maybe& lineages) {
        // Aggregate initialization, so the list must follow read_arguments' field order exactly.
        const read_arguments a{
            format,     names,    genes,           leave_out_genes, leave_out_genomes,
            vocabulary, synonyms, adjacent_copies, lineages};
        // A null text pointer makes the request read the file at `path`.
        return load(reading_of(a, path.string(), nullptr), circular);
      },
      py::arg("path"), py::arg("circular") = py::none(), py::kw_only(),
      py::arg("format") = py::none(), py::arg("names") = "accession", py::arg("genes") = py::none(),
      py::arg("leave_out_genes") = strings(), py::arg("leave_out_genomes") = strings(),
      py::arg("vocabulary") = py::none(), py::arg("synonyms") = names_map(),
      py::arg("adjacent_copies") = py::none(), py::arg("lineages") = py::none(), read_doc.c_str());
  m.def(
      "parse",
      [](const py::object& text, const maybe& circular, const maybe& format,
         const std::string& names, const maybe& genes, const strings& leave_out_genes,
         const strings& leave_out_genomes, const maybe& vocabulary, const names_map& synonyms,
         const maybe& adjacent_copies, const maybe& lineages) {
        const read_arguments a{
            format,     names,    genes,           leave_out_genes, leave_out_genomes,
            vocabulary, synonyms, adjacent_copies, lineages};
        // The bytes live until load() returns, which is as long as the request reads through its
        // pointer to them.
        const std::string bytes = text_bytes(text);
        // "<text>" takes the place of the file name, in messages and in GeneOrders.source.
        return load(reading_of(a, text_source, &bytes), circular);
      },
      py::arg("text"), py::arg("circular") = py::none(), py::kw_only(),
      py::arg("format") = py::none(), py::arg("names") = "accession", py::arg("genes") = py::none(),
      py::arg("leave_out_genes") = strings(), py::arg("leave_out_genomes") = strings(),
      py::arg("vocabulary") = py::none(), py::arg("synonyms") = names_map(),
      py::arg("adjacent_copies") = py::none(), py::arg("lineages") = py::none(), parse_doc);
  // improve: 0, or the level of --improve (2, 3 or 4); every function takes it.
  m.def("scenario", &scenario, py::arg("a"), py::arg("b"), py::arg("improve") = 0, scenario_doc);
  m.def(
      "block",
      [](const genome_ref& a, const genome_ref& b, long long improve) {
        // The block may quote genome names that are not UTF-8, so it goes through as_text.
        return as_text(block(a, b, improve));
      },
      py::arg("a"), py::arg("b"), py::arg("improve") = 0, block_doc);
  // Counted as `morvel -d` counts, with no scenario built.
  m.def("distance", &distance, py::arg("a"), py::arg("b"), py::arg("improve") = 0,
        "The number of steps of scenario(a, b, improve), found without building it: the "
        "length `morvel -d` prints (with --improve=LEVEL for improve=2, 3 or 4).");
  m.def("lower_bound", &lower_bound, py::arg("a"), py::arg("b"), py::arg("improve") = 0,
        "No scenario from a to b has fewer steps: the lower bound `morvel --lengths` and "
        "`--json` write for the pair (with --improve=LEVEL for improve=2, 3 or 4). "
        "distance(a, b, improve) equals it when that scenario is proven shortest.");
  // One thread by default; 0 asks for one per core.
  m.def("matrix", &matrix, py::arg("genomes"), py::arg("kind") = "directional",
        py::arg("threads") = 1, py::arg("improve") = 0, matrix_doc);
  m.def(
      "tree",
      [](const py::object& genomes, const std::string& kind, long long threads, long long improve) {
        // Names in the Newick text may not be UTF-8, so it goes through as_text.
        return as_text(tree(genomes, kind, threads, improve));
      },
      py::arg("genomes"), py::arg("kind") = "mean", py::arg("threads") = 1, py::arg("improve") = 0,
      tree_doc);
  // The fields are read-only copies made in history(); changing them in Python changes nothing in
  // the library.
  py::class_<history_node>(m, "HistoryNode", "One node of a History: a genome or an ancestor.")
      .def_readonly("name", &history_node::name,
                    "The node's name (a genome, a taxon, a label, or FIRST..LAST).")
      .def_readonly("parent", &history_node::parent, "The parent's name; None at the root.")
      .def_readonly("children", &history_node::children, "The children's names, as written.")
      .def_readonly("order", &history_node::order, "The node's signed gene order, as names.")
      .def_readonly("undetermined", &history_node::undetermined,
                    "True when an equally short history gives this node another order.")
      .def_readonly("events", &history_node::events,
                    "The Steps of the branch from the parent to this node; empty at the root "
                    "and where the parent has the same order.")
      .def_property_readonly(
          "is_leaf", [](const history_node& n) { return n.children.empty(); }, "True for a genome.")
      .def(
          "__repr__",
          [](const history_node& n) {
            return as_text("<HistoryNode " + n.name + ": " + std::to_string(n.events.size()) +
                           " events>");
          },
          "The node's name and the number of events on its branch: <HistoryNode Aves: 0 events>.");
  py::class_<history_result>(m, "History",
                             "Ancestral gene orders on a tree, and the events of every branch.")
      .def_readonly("newick", &history_result::newick,
                    "The tree in Newick: node names as labels, the number of events as lengths.")
      .def_readonly("nodes", &history_result::nodes, "Every node, the root first (preorder).")
      .def_readonly("notes", &history_result::notes,
                    "The lines the command line writes to standard error: what pruning left "
                    "out, and the summary.")
      .def_readonly("total", &history_result::total, "The number of events on all branches.")
      .def_property_readonly(
          "root", [](const history_result& h) { return h.nodes.front(); }, "The root node.")
      .def(
          "__getitem__",
          [](const history_result& h, const std::string& name) {
            // Linear search; the first node of that name is returned, as a copy.
            for (const history_node& n : h.nodes)
              if (n.name == name) return n;
            throw py::key_error(name);
          },
          py::arg("name"), "The node of that name.")
      .def(
          "events",
          [](const history_result& h) {
            py::list rows;
            for (const history_node& n : h.nodes)
              for (const step_info& step : n.events)
                rows.append(py::make_tuple(*n.parent, n.name, step));
            return rows;
          },
          "Every event as (parent, child, Step), branches in preorder, steps in order.");
  // `outgroup`, `prune` and `improve` are keyword-only.
  m.def("history", &history, py::arg("genomes"), py::arg("tree"), py::kw_only(),
        py::arg("outgroup") = std::vector<std::string>(), py::arg("prune") = false,
        py::arg("improve") = 0, history_doc);
  // Stores the kind until the next scenario, block, distance, lower_bound, matrix or tree call
  // takes it, whether or not that call computes a pair.
  m.def(
      "_fail_next_pair", [](const std::string& how) { injected_failure = how; }, py::arg("how"),
      "Test hook: the next pair computed fails, as 'replay' (its scenario loses its last "
      "step) or 'internal' (an internal error) says.");
}
