#include "zorva/Exceptions.h"
#include "zorva/FileSystemInstance.h"
#include "zorva/StreamInstance.h"

namespace Zorva {

StreamInstance::~StreamInstance() = default;
bool StreamInstance::Seek(int64_t, int) { return false; }
int64_t StreamInstance::Tell() { return 0; }
uint32_t StreamInstance::Read(void*, uint32_t) { return 0; }
uint32_t StreamInstance::Write(const void*, uint32_t) { return 0; }
int64_t StreamInstance::GetSize() { return 0; }

FileSystemInstance::~FileSystemInstance() = default;
int FileSystemInstance::EnumerateFiles(const std::u16string&, FileSystemIterationCallback*) { return 0; }
bool FileSystemInstance::IsFile(const std::u16string&) { return false; }
bool FileSystemInstance::IsDirectory(const std::u16string&) { return false; }
void FileSystemInstance::MakeDirectory(const std::u16string&) {}
void FileSystemInstance::DeleteDirectory(const std::u16string&, bool) {}
void FileSystemInstance::DeleteFileEntry(const std::u16string&) {}
FileInfoMap* FileSystemInstance::GetFileInfo(const std::u16string&) { return nullptr; }
StreamInstance* FileSystemInstance::OpenStreamInstance(const std::u16string&, int) { return nullptr; }
void FileSystemInstance::RenameFile(const std::u16string& from, const std::u16string&) {
  ThrowIOException(u"cannot rename file '" + from + u"'");
}

}  // namespace Zorva
