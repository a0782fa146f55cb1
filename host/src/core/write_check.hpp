#pragma once

// The data folder's write check, the part both platforms share: the file it
// writes, closed and removed on every path, and the bytes that go in.

#include <cstddef>
#include <utility>
#include <vector>

namespace murbo {

// What the write check writes: about what the web view needs to open its
// storage (a database journal and its index), so a disk with room for the
// check has room for the storage too.
inline constexpr std::size_t write_check_size = std::size_t{256} * 1024;

// `Files` is the platform's file system:
//   Name, Handle              a path and an open file
//   static Handle none()      the handle of no file
//   static Handle create(Name& name)  a new file, the name made unique
//                             where the platform does that
//   static bool close(Handle), static bool remove(const Name&)
template <class Files>
class CheckFile {
 public:
  using Name = typename Files::Name;
  using Handle = typename Files::Handle;

  explicit CheckFile(Name name) : name_(std::move(name)) {}
  CheckFile(const CheckFile&) = delete;
  CheckFile& operator=(const CheckFile&) = delete;
  ~CheckFile() {
    close();
    if (created_) Files::remove(name_);
  }

  bool create() {
    handle_ = Files::create(name_);
    created_ = handle_ != Files::none();
    return created_;
  }
  Handle handle() const { return handle_; }
  // Closing is where a network file system reports a write it could not keep.
  bool close() {
    if (handle_ == Files::none()) return true;
    return Files::close(std::exchange(handle_, Files::none()));
  }
  bool remove() {
    created_ = false;
    return Files::remove(name_);
  }

 private:
  Name name_;
  Handle handle_ = Files::none();
  bool created_ = false;
};

// `size` bytes for the check to write. Not zeros: a file system that stores
// runs of zeros sparsely might need no room for them.
std::vector<char> write_check_pattern(std::size_t size);

}  // namespace murbo
