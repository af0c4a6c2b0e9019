// The engine's table (engine/engine.h) as the program's readers give it:
// the labelled table (input/labelled.h), its categories without mutants
// left out, with the faults the readers find in a file found in memory
// at the cell's place; and its design as a sample sheet
// (input/samplesheet.h).
#ifndef MCSPECTRA_ENGINE_TABLE_H_
#define MCSPECTRA_ENGINE_TABLE_H_

#include "core/status.h"
#include "engine/engine.h"
#include "input/labelled.h"
#include "input/samplesheet.h"

// With grouped a spectrum may hold no mutants (its group is judged).
bool tablelabelled(const enginetable& t, bool grouped, labelled* out,
                   status* err);

// The design as a sheet whose lines are the samples' numbers from 1.
bool tablesheet(const enginetable& t, samplesheet* out, status* err);

#endif  // MCSPECTRA_ENGINE_TABLE_H_
