#ifndef MORVEL_OUTPUTS_LIBRARY_H
#define MORVEL_OUTPUTS_LIBRARY_H

// The library as its drivers beside the command line see it: the Python
// module (python/) and the report page's WebAssembly core
// (outputs/report/wasm/) include this header and no other of the library's
// (tests/layers/check_includes.py refuses any other), so that what they use
// of the internals is listed here, once, by what it is for.

// Genomes and the fatal path every call runs under (fatal_trap,
// fatal_error).
#include "fatal.h"
#include "genom.h"

// One pair at a search level (level_search, search_level_of,
// lower_bound_at), its record and replay, and the text the command line
// writes for it (gene_text, scenario_block_writer, append_equality_lines).
#include "scenario/pair_text.h"
#include "scenario/scenario_record.h"
#include "scenario/search_level.h"
#include "text/gene_text.h"

// The bytes of a pair's steps that the report page draws from.
#include "outputs/report/pair_steps.h"

// The WebAssembly core runs no threads, reads no file and writes no file.
#ifndef __wasm__

// Counting a pair's steps without building them (step_counter), and reading
// a gene-order file (read_faults, unreadable_file, normalize_circular).
#include "io.h"
#include "morvel_lib.h"

// Reading a file of any format the way the command line does
// (read_compared_genomes), the format words, and the lineages of the genomes
// read (compared_lineages).
#include "inputs/gene_choice.h"
#include "inputs/input_formats.h"
#include "inputs/reading_stage.h"

// Every ordered pair at once, on threads of their own, while the caller
// waits (background_run over a pair_loop planned by plan_run), gathered into
// a length_matrix.
#include "outputs/length_matrix.h"
#include "outputs/output_set.h"
#include "run/background_run.h"
#include "run/pair_loop.h"

// The matrices, the neighbour-joining tree, and the history on a tree with
// its writers.
#include "outputs/history_source.h"
#include "outputs/history_writers.h"
#include "outputs/nj_tree.h"
#include "outputs/phylip.h"

#endif  // __wasm__

#endif  // MORVEL_OUTPUTS_LIBRARY_H
