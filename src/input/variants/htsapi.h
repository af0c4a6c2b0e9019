// htslib's functions as the reading of calls uses them, from the library
// loaded when a run first reads calls (platform.h's loadlibrary): runs
// without calls start without it, as small as before. Declared by
// htslib's own headers. Internal to the reading of calls.
#ifndef MCSPECTRA_INPUT_VARIANTS_HTSAPI_H_
#define MCSPECTRA_INPUT_VARIANTS_HTSAPI_H_

#include <htslib/faidx.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/vcf.h>

#include "core/status.h"

// Each function used, for the table below and its loading.
// clang-format off
#define MCSPECTRA_HTS_FUNCTIONS(X) \
  X(hts_open) X(hts_close) X(hts_get_format) X(hts_getline) \
  X(hts_set_log_level) X(bcf_hdr_read) X(bcf_hdr_destroy) X(bcf_init) \
  X(bcf_destroy) X(bcf_read) X(bcf_unpack) X(bcf_get_format_values) \
  X(bcf_hdr_id2int) X(fai_load3) X(fai_destroy) X(faidx_has_seq) \
  X(faidx_seq_len) X(faidx_fetch_seq64)
// clang-format on

struct htsapi {
#define MCSPECTRA_HTS_MEMBER(f) decltype(&::f) f;
  MCSPECTRA_HTS_FUNCTIONS(MCSPECTRA_HTS_MEMBER)
#undef MCSPECTRA_HTS_MEMBER
};

// Loads the library once (its messages silenced: the faults are told by
// the readers, with their places). False with *err set, status
// kStatusCannotRead, when it or one of its functions cannot be had.
bool loadhts(status* err);

// The functions, once loadhts() has succeeded.
const htsapi& hts();

#endif  // MCSPECTRA_INPUT_VARIANTS_HTSAPI_H_
