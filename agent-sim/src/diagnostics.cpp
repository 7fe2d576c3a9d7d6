#include "diagnostics.h"

#include <zip.h>

#include <memory>

namespace velumo::sim {

namespace {

// Owners of the library's handles, so that a throw on any step releases what was made before.
struct SourceUnref {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceUnref>;

struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;

class ErrorHolder {
 public:
  ErrorHolder() { zip_error_init(&error_); }
  ~ErrorHolder() { zip_error_fini(&error_); }
  ErrorHolder(const ErrorHolder&) = delete;
  ErrorHolder& operator=(const ErrorHolder&) = delete;
  zip_error_t* get() { return &error_; }

 private:
  zip_error_t error_;
};

// An opened source is closed again however the reading ends.
class OpenedSource {
 public:
  explicit OpenedSource(zip_source_t* source) : source_(source) {}
  ~OpenedSource() { zip_source_close(source_); }
  OpenedSource(const OpenedSource&) = delete;
  OpenedSource& operator=(const OpenedSource&) = delete;

 private:
  zip_source_t* source_;
};

[[noreturn]] void fail(const std::string& step, zip_error_t* error) {
  // The text is copied before the handle that owns `error` is released by the unwinding.
  const std::string detail = error ? zip_error_strerror(error) : "unknown error";
  throw ArchiveError("cannot build the diagnostics archive: " + step + ": " + detail);
}

}  // namespace

std::string build_zip(const ArchiveFiles& files) {
  ErrorHolder error;
  SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, error.get()));
  if (!buffer) fail("buffer", error.get());

  ArchivePtr archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, error.get()));
  if (!archive) fail("open", error.get());  // the archive did not take the buffer
  // The archive now holds the buffer's one reference and drops it when it closes; take a
  // second one so the bytes can be read back. `archive` goes first, so both are dropped.
  zip_source_keep(buffer.get());

  for (const auto& [name, data] : files) {
    // libzip reads the data only when the archive closes; `files` outlives that.
    SourcePtr entry(zip_source_buffer(archive.get(), data.data(), data.size(), 0));
    if (!entry) fail("entry " + name, zip_get_error(archive.get()));
    const zip_int64_t index =
        zip_file_add(archive.get(), name.c_str(), entry.get(), ZIP_FL_ENC_UTF_8);
    if (index < 0) fail("entry " + name, zip_get_error(archive.get()));  // `entry` is still ours
    entry.release();  // added: the archive owns it
    if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 0) != 0) {
      fail("entry " + name, zip_get_error(archive.get()));
    }
  }
  if (zip_close(archive.get()) != 0) fail("close", zip_get_error(archive.get()));
  archive.release();  // closed: the library has freed it

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(buffer.get(), &st) != 0) fail("read back", zip_source_error(buffer.get()));
  if (zip_source_open(buffer.get()) != 0) fail("read back", zip_source_error(buffer.get()));
  OpenedSource reading(buffer.get());
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t n = zip_source_read(buffer.get(), bytes.data(), st.size);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
    fail("read back", zip_source_error(buffer.get()));
  return bytes;
}

}  // namespace velumo::sim
