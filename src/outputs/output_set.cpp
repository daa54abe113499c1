#include "outputs/output_set.h"

#include "outputs/before_pairs_files.h"
#include "run/interrupts.h"

namespace morvel::outputs {

bool wanted(const output_registration& output, const output_request& request) {
  return output.path != nullptr ? !output.path(request).empty() : output.wanted(request);
}

bool replaces_pair_lines(const output_request& request) {
  for (const output_registration& output : output_registrations())
    if (output.needs.replaces_lines && wanted(output, request)) return true;
  return false;
}

const output_registration* every_pair_output(const output_request& request) {
  for (const output_registration& output : output_registrations())
    if (output.needs.every_pair && wanted(output, request)) return &output;
  return nullptr;
}

unsigned int matrix_bytes_per_cell(const output_request& request) {
  if (every_pair_output(request) == nullptr) return 0;
  unsigned int bytes = sizeof(unsigned int);  // the shared length_matrix
  for (const output_registration& output : output_registrations())
    if (output.needs.every_pair && wanted(output, request)) bytes += output.needs.bytes_per_cell;
  return bytes;
}

namespace {
// Whether `output` cannot run with `other`: a slice or chosen pairs lack
// pairs, and the parts of --merge lack what the loop records or counts.
bool refuses(const output_registration& output, combined_with other) {
  if (other == combined_with::merge) return output.needs.records || output.needs.kinds;
  return output.needs.every_pair;
}
}  // namespace

std::string refused_combination(const output_request& request, combined_with other,
                                const std::string& other_option) {
  for (const output_registration& output : output_registrations()) {
    if (!refuses(output, other) || !wanted(output, request)) continue;
    const std::string name = std::string("--") + output.option.name;
    if (other != combined_with::merge)
      return "morvel: " + name + " needs every pair and cannot be combined with " + other_option;
    return "morvel: " + other_option + " cannot be combined with " + name + ": the parts hold no " +
           (output.needs.records ? "scenarios" : "steps of each kind") + "; give " + name +
           " to each --shard run instead";
  }
  return {};
}

run::run_plan plan_run(const output_request& request) {
  run::run_plan plan;
  plan.lines = request.lines;
  // --report needs no records from the loop: recording every pair costs many
  // times the counting, while a collection's distinct gene orders make far
  // fewer scenarios, which the report records itself, each once (page_data;
  // the figures are in bench/README.md).
  plan.records = plan.lines == run::pair_lines::blocks;
  plan.kinds = false;
  for (const output_registration& output : output_registrations()) {
    if (!wanted(output, request)) continue;
    plan.records = plan.records || output.needs.records;
    plan.kinds = plan.kinds || output.needs.kinds;
  }
  plan.level = request.level;
  // The kinds of an improved scenario come from its record.
  if (plan.kinds && plan.level != scenario::search_level::procedure) plan.records = true;
  return plan;
}

std::vector<named_output> output_paths(const output_request& request) {
  std::vector<named_output> paths;
  for (const output_registration& output : output_registrations())
    if (output.path != nullptr && !output.path(request).empty())
      paths.push_back({std::string("--") + output.option.name, output.path(request)});
  for (const before_pairs_registration& file : before_pairs_registrations())
    if (!file.path(request).empty())
      paths.push_back({std::string("--") + file.option.name, file.path(request)});
  return paths;
}

output_set::output_set(const output_request& request, const std::vector<genom>& genomes,
                       const std::vector<std::string>& names, unsigned long long pairs,
                       unsigned int first_begin, unsigned int first_end) {
  for (const output_registration& output : output_registrations())
    if (output.needs.every_pair && wanted(output, request))
      lengths_.reset(new length_matrix(genomes.size()));
  const output_context context{genomes, names, pairs, first_begin, first_end, lengths_.get()};
  for (const output_registration& output : output_registrations())
    if (wanted(output, request)) outputs_.push_back(output.make(request, context));
}

void output_set::pair_done(const run::pair_outcome& pair) {
  if (lengths_) lengths_->pair_done(pair);
  for (const std::unique_ptr<run_output>& output : outputs_) output->pair_done(pair);
}

void output_set::finish_lines() {
  for (const std::unique_ptr<run_output>& output : outputs_) output->finish_lines();
}

void output_set::write_files() {
  // Making a page or a tree may take minutes; a stop signal meanwhile must
  // leave every earlier file where it stood, not some replaced and some
  // not. So all are made whole first, and then only the renames remain.
  for (const std::unique_ptr<run_output>& output : outputs_) output->finish();
  const bool stopped = run::stop_flag().load();
  for (const std::unique_ptr<run_output>& output : outputs_) {
    if (stopped)
      output->abandon();
    else
      output->commit();
  }
}

}  // namespace morvel::outputs
