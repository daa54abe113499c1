#include "outputs/pair_outputs.h"

#include "run/interrupts.h"

namespace morvel::outputs {

namespace {
bool wanted(const output_registration& output, const output_request& request) {
  return output.path != nullptr ? !output.path(request).empty() : output.wanted(request);
}
}  // namespace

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
      paths.push_back({output.option, output.path(request)});
  return paths;
}

pair_outputs::pair_outputs(const output_request& request, const std::vector<genom>& genomes,
                           const std::vector<std::string>& names, unsigned long long pairs,
                           unsigned int first_begin, unsigned int first_end) {
  for (const output_registration& output : output_registrations())
    if (output.needs.every_pair && wanted(output, request))
      lengths_.reset(new length_matrix(genomes.size()));
  const output_context context{genomes, names, pairs, first_begin, first_end, lengths_.get()};
  for (const output_registration& output : output_registrations())
    if (wanted(output, request)) outputs_.push_back(output.make(request, context));
}

void pair_outputs::pair_done(const run::pair_outcome& pair) {
  if (lengths_) lengths_->pair_done(pair);
  for (const std::unique_ptr<pair_output>& output : outputs_) output->pair_done(pair);
}

void pair_outputs::finish_lines() {
  for (const std::unique_ptr<pair_output>& output : outputs_) output->finish_lines();
}

void pair_outputs::write_files() {
  // Making a page or a tree may take minutes; a stop signal meanwhile must
  // leave every earlier file where it stood, not some replaced and some
  // not. So all are made whole first, and then only the renames remain.
  for (const std::unique_ptr<pair_output>& output : outputs_) output->finish();
  const bool stopped = run::stop_flag().load();
  for (const std::unique_ptr<pair_output>& output : outputs_) {
    if (stopped)
      output->abandon();
    else
      output->commit();
  }
}

}  // namespace morvel::outputs
