// mmio on memory: opening, reading, seeking and RIFF chunk walking, with
// chunks whose sizes lie.
#include <mmsystem.h>
#include <gtest/gtest.h>

#include "riff_builder.h"

namespace {

using audio_test::Riff;

HMMIO OpenMemory(std::vector<uint8_t>& bytes) {
  MMIOINFO info{};
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = reinterpret_cast<HPSTR>(bytes.data());
  info.cchBuffer = static_cast<LONG>(bytes.size());
  HMMIO h = mmioOpenW(nullptr, &info, MMIO_READ);
  EXPECT_EQ(info.wErrorRet, 0u);
  EXPECT_EQ(info.hmmio, h);
  return h;
}

// A WAVE file: fmt, an odd-sized chunk with its pad byte, a LIST, data.
std::vector<uint8_t> SampleWave() {
  Riff r;
  r.Open("RIFF", "WAVE");
  r.Chunk("fmt ", std::vector<uint8_t>(16, 0x11));
  r.Chunk("junk", {1, 2, 3});
  r.Open("LIST", "INFO").Chunk("INAM", {'a', 'b', 0, 0}).End();
  r.Chunk("data", {10, 20, 30, 40, 50, 60});
  r.End();
  return r.data;
}

TEST(Mmio, OpenServesMemoryFilesOnly) {
  char bytes[8] = {};
  char16_t name[] = u"file.wav";
  struct Case {
    const char* name;
    FOURCC io;
    HPSTR buffer;
    LONG size;
    DWORD flags;
    UINT error;
  } cases[] = {
      {"file by name", 0, nullptr, 0, MMIO_READ, MMIOERR_CANNOTOPEN},
      {"writing", FOURCC_MEM, bytes, 8, MMIO_WRITE, MMIOERR_CANNOTOPEN},
      {"no bytes", FOURCC_MEM, nullptr, 8, MMIO_READ, MMSYSERR_INVALPARAM},
      {"negative size", FOURCC_MEM, bytes, -1, MMIO_READ, MMSYSERR_INVALPARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MMIOINFO info{};
    info.fccIOProc = c.io;
    info.pchBuffer = c.buffer;
    info.cchBuffer = c.size;
    EXPECT_EQ(mmioOpenW(name, &info, c.flags), nullptr);
    EXPECT_EQ(info.wErrorRet, c.error);
  }
  EXPECT_EQ(mmioOpenW(name, nullptr, MMIO_READ), nullptr);
  EXPECT_EQ(mmioClose(reinterpret_cast<HMMIO>(bytes), 0), UINT{MMSYSERR_INVALHANDLE});
  EXPECT_EQ(mmioRead(reinterpret_cast<HMMIO>(bytes), bytes, 1), -1);
}

TEST(Mmio, ReadAndSeekStayInsideTheBuffer) {
  std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  HMMIO h = OpenMemory(bytes);
  ASSERT_NE(h, nullptr);
  char out[16] = {};
  EXPECT_EQ(mmioRead(h, out, 4), 4);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 4);
  EXPECT_EQ(mmioRead(h, out, 16), 6) << "clamped at the end";
  EXPECT_EQ(out[5], 10);
  EXPECT_EQ(mmioRead(h, out, 16), 0);
  EXPECT_EQ(mmioRead(h, out, -1), -1);
  struct Case {
    LONG offset;
    int origin;
    LONG result;
  } seeks[] = {{3, SEEK_SET, 3}, {2, SEEK_CUR, 5}, {-1, SEEK_END, 9}, {0, SEEK_END, 10},
               {1, SEEK_END, -1}, {-11, SEEK_CUR, -1}, {-1, SEEK_SET, -1}, {0, 7, -1},
               {0x7FFFFFFF, SEEK_CUR, -1}};
  for (const Case& c : seeks) {
    EXPECT_EQ(mmioSeek(h, c.offset, c.origin), c.result) << c.offset << " from " << c.origin;
  }
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 10) << "a refused seek leaves the position";
  EXPECT_EQ(mmioClose(h, 0), UINT{MMSYSERR_NOERROR});
  EXPECT_EQ(mmioClose(h, 0), UINT{MMSYSERR_INVALHANDLE});
}

TEST(Mmio, DescendFindsChunksAndAscendSkipsThem) {
  std::vector<uint8_t> bytes = SampleWave();
  HMMIO h = OpenMemory(bytes);
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), UINT{MMSYSERR_NOERROR});
  EXPECT_EQ(riff.ckid, FOURCC_RIFF);
  EXPECT_EQ(riff.cksize, bytes.size() - 8);
  EXPECT_EQ(riff.dwDataOffset, 8u);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 12) << "after the form type";

  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  ASSERT_EQ(mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK), UINT{MMSYSERR_NOERROR});
  EXPECT_EQ(fmt.cksize, 16u);
  EXPECT_EQ(fmt.dwDataOffset, 20u);
  ASSERT_EQ(mmioAscend(h, &fmt, 0), UINT{MMSYSERR_NOERROR});
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 36);

  // Plain descend reads the next chunk, whatever it is: the odd one, whose
  // pad byte ascend skips.
  MMCKINFO junk{};
  ASSERT_EQ(mmioDescend(h, &junk, &riff, 0), UINT{MMSYSERR_NOERROR});
  EXPECT_EQ(junk.ckid, mmioFOURCC('j', 'u', 'n', 'k'));
  EXPECT_EQ(junk.cksize, 3u);
  ASSERT_EQ(mmioAscend(h, &junk, 0), UINT{MMSYSERR_NOERROR});
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 36 + 8 + 4);

  MMCKINFO list{};
  list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
  ASSERT_EQ(mmioDescend(h, &list, &riff, MMIO_FINDLIST), UINT{MMSYSERR_NOERROR});
  EXPECT_EQ(list.cksize, 16u);
  ASSERT_EQ(mmioAscend(h, &list, 0), UINT{MMSYSERR_NOERROR});

  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ASSERT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), UINT{MMSYSERR_NOERROR});
  EXPECT_EQ(data.cksize, 6u);
  char sample[6];
  EXPECT_EQ(mmioRead(h, sample, 6), 6);
  EXPECT_EQ(sample[5], 60);

  // Searching again from the end finds nothing and does not move.
  MMCKINFO again = fmt;
  EXPECT_EQ(mmioDescend(h, &again, &riff, MMIO_FINDCHUNK), UINT{MMIOERR_CHUNKNOTFOUND});
  // From the start, a search for a chunk that is not there.
  ASSERT_EQ(mmioSeek(h, 12, SEEK_SET), 12);
  MMCKINFO missing{};
  missing.ckid = mmioFOURCC('c', 'u', 'e', ' ');
  EXPECT_EQ(mmioDescend(h, &missing, &riff, MMIO_FINDCHUNK), UINT{MMIOERR_CHUNKNOTFOUND});
  EXPECT_EQ(mmioDescend(h, nullptr, &riff, MMIO_FINDCHUNK), UINT{MMSYSERR_INVALPARAM});
  EXPECT_EQ(mmioDescend(h, &missing, &riff, MMIO_FINDCHUNK | MMIO_FINDRIFF), UINT{MMSYSERR_INVALFLAG});
  mmioClose(h, 0);
}

// Files whose sizes lie: every search ends inside the buffer, nothing is
// read outside it (the sanitizer build checks), and the chunk is not found.
TEST(Mmio, HostileChunkSizesEndTheSearch) {
  auto wave = [](uint32_t riffSize, uint32_t fmtSize, bool withData) {
    Riff r;
    r.Id("RIFF").U32(riffSize).Id("WAVE");
    r.Id("fmt ").U32(fmtSize).Bytes(std::vector<uint8_t>(16, 1).data(), 16);
    if (withData) r.Chunk("data", {1, 2, 3, 4});
    return r.data;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool riffFound;
    UINT dataResult;
  } cases[] = {
      {"sizes true", wave(40, 16, true), true, MMSYSERR_NOERROR},
      {"fmt claims 4 GiB", wave(40, 0xFFFFFFFF, true), true, MMIOERR_CHUNKNOTFOUND},
      {"fmt size wraps 32 bits", wave(40, 0xFFFFFFF8, true), true, MMIOERR_CHUNKNOTFOUND},
      {"fmt claims past the RIFF", wave(40, 40, true), true, MMIOERR_CHUNKNOTFOUND},
      {"RIFF claims more than the file", wave(0x7FFFFFF0, 16, true), true, MMSYSERR_NOERROR},
      {"RIFF ends before data", wave(28, 16, true), true, MMIOERR_CHUNKNOTFOUND},
      {"no data", wave(28, 16, false), true, MMIOERR_CHUNKNOTFOUND},
      {"header cut short", {'R', 'I', 'F', 'F', 4, 0, 0}, false, 0},
      {"form type cut short", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}, false, 0},
      {"empty", {}, false, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.bytes.shrink_to_fit();  // a read past the end lands outside the allocation
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    std::vector<uint8_t> copy = c.bytes;
    char empty = 0;
    info.pchBuffer = copy.empty() ? &empty : reinterpret_cast<HPSTR>(copy.data());
    info.cchBuffer = static_cast<LONG>(copy.size());
    HMMIO h = mmioOpenW(nullptr, &info, MMIO_READ);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    UINT r = mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF);
    EXPECT_EQ(r == MMSYSERR_NOERROR, c.riffFound);
    if (r == MMSYSERR_NOERROR) {
      MMCKINFO data{};
      data.ckid = mmioFOURCC('d', 'a', 't', 'a');
      EXPECT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), c.dataResult);
      // Ascending out of a chunk that claims more than the file is refused.
      MMCKINFO whole = riff;
      EXPECT_EQ(mmioAscend(h, &whole, 0),
                riff.dwDataOffset + uint64_t{riff.cksize} <= copy.size() ? UINT{MMSYSERR_NOERROR}
                                                                           : UINT{MMIOERR_CANNOTSEEK});
    }
    EXPECT_EQ(mmioClose(h, 0), UINT{MMSYSERR_NOERROR});
  }
}

}  // namespace
