#pragma once
// A short MPEG-1 system stream made at test time by Debian's ffmpeg from
// pictures of our own and a tone: frame n has its top half in
// (R, G, B) = (5n, 40, 200) and its bottom half in (200, 5n, 40), so a frame
// tells its number and its orientation.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace movietest {

constexpr int kFps = 25;
constexpr int kFrameMs = 1000 / kFps;

inline uint32_t SourcePixel(int frame, int width, int height, int x, int y) {
  (void)width;
  const uint32_t n = uint32_t(frame * 5) & 255;
  return y < height / 2 ? (0xFF000000u | n << 16 | 40u << 8 | 200u) : (0xFF000000u | 200u << 16 | n << 8 | 40u);
}

// Writes the movie to `path`; false when ffmpeg failed. `video` is ffmpeg's
// video codec and container options (MPEG-1 in a system stream by default).
inline bool MakeMovie(const std::string& folder, const std::string& path, int width, int height, int frames,
                      bool audio, const std::string& video = "-c:v mpeg1video -q:v 2 -g 5 -bf 0 -f mpeg",
                      const std::string& sound = "-c:a mp2 -b:a 64k") {
  const std::string raw = folder + "/frames.rgb";
  {
    std::ofstream out(raw, std::ios::binary);
    std::vector<uint8_t> picture(size_t(width) * height * 3);
    for (int f = 0; f < frames; ++f) {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const uint32_t p = SourcePixel(f, width, height, x, y);
          uint8_t* o = &picture[(size_t(y) * width + x) * 3];
          o[0] = uint8_t(p >> 16);
          o[1] = uint8_t(p >> 8);
          o[2] = uint8_t(p);
        }
      out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    }
  }
  const std::string seconds = std::to_string(double(frames) / kFps);
  std::string command = "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(width) +
                        "x" + std::to_string(height) + " -r " + std::to_string(kFps) + " -i '" + raw + "'";
  if (audio) command += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + seconds;
  command += " -map 0:v";
  if (audio) command += " -map 1:a " + sound + " -flags:a +bitexact";
  command += " " + video + " -flags:v +bitexact -fflags +bitexact '" + path + "'";
  return std::system(command.c_str()) == 0;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace movietest
