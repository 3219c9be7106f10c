// bench/movie_benchmark:
//  PlayIntoLayer: a 640×480 MPEG-1 movie (made by ffmpeg from its test
//    pattern) played into a movie layer, headless, from a ".vek" archive:
//    the renderer's waits move the virtual clock to each frame's time as soon
//    as the frame before it is done, and the scripter thread draws the layer
//    (with no destination: only the newest frame goes into its texture) until
//    the movie is complete. Counter ratio_vs_ffmpeg: the process's CPU time
//    per second of playback, against FFmpeg's libraries decoding the same
//    file alone (every picture decoded and converted to BGRA) in the same run.
//    Both sides count the same span: from opening the file (the player's
//    SetImage builds the graph and probes the file, as the reference's
//    avformat_open_input and avformat_find_stream_info do) until the last
//    picture is done; the player's also holds its graph's threads, the
//    clock's thread and the drawing loop (the copies into the texture and
//    its 2 ms sleeps' wake-ups). Before timing, each side opens the movie
//    once (the player's plug-in is loaded then, the reference's libraries
//    with the program), and the two take turns at going first, so neither
//    alone pays for the libraries' first use. player_ms and
//    ffmpeg_ms: each side's CPU time for one pass over the movie;
//    player_faults: the page faults of one of the player's passes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <windows.h>
#include <winport/test_core.h>

#include <velmoria/DebugInfo.h>
#include <velmoria/Layers.h>
#include <velmoria/Stream.h>

#include "LayerEnvironment.h"
#include "VekWriter.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr double kSeconds = 4.0;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Page faults the process took so far (fresh memory touched for the first time).
double PageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_minflt + u.ru_majflt);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<uint8_t> out;
  if (f == nullptr) return out;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  std::fclose(f);
  return out;
}

int IgnoreLog(const WCHAR*, const WCHAR*) { return 0; }

// FFmpeg alone: CPU seconds to decode and convert every picture of the file
// (with `decode` false: only to open the file and its decoder).
double FfmpegCpuSeconds(const std::string& path, bool decode = true) {
  const double begin = CpuSeconds();
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, format->streams[index]->codecpar);
  context->thread_count = 1;
  avcodec_open2(context, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* scaler = nullptr;
  std::vector<uint8_t> bgra;
  auto drain = [&] {
    while (avcodec_receive_frame(context, frame) == 0) {
      scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                    frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
      bgra.resize(size_t(frame->width) * frame->height * 4);
      uint8_t* dst[4] = {bgra.data(), nullptr, nullptr, nullptr};
      int stride[4] = {frame->width * 4, 0, 0, 0};
      sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, dst, stride);
    }
  };
  while (decode && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index && avcodec_send_packet(context, packet) == 0) drain();
    av_packet_unref(packet);
  }
  if (decode) {
    avcodec_send_packet(context, nullptr);
    drain();
  }
  sws_freeContext(scaler);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return CpuSeconds() - begin;
}

void PlayIntoLayer(benchmark::State& state) {
  testsupport::TempFolder work("movie-bench");
  const std::string movie = work.Path("clip.mpg");
  const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=25:duration=" +
                              std::to_string(int(kSeconds)) +
                              " -c:v mpeg1video -q:v 4 -g 12 -bf 0 -f mpeg '" + movie + "'";
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("ffmpeg could not make the movie");
    return;
  }
  work.Write("game/movie.vek", vekpack::BuildArchive({{u"clip.mpg", ReadAll(movie)}}, 1));
  const fs::path saved = fs::current_path();
  fs::current_path(work.Path("game"));
  InitializeStream();
  SetErrorCatcher(&IgnoreLog);
  double player = 0, reference = 0, playerFaults = 0;
  {
    glyphontest::LayerEnvironment env(PLUGIN_FOLDER u"/");
    if (!env.ok) {
      state.SkipWithError("no layer environment");
    } else {
      // Each renderer wait moves the clock on once the graph's threads are
      // all blocked.
      WinportTestSetVirtualClock(true, 0);
      Layer* layer = CreateLayer(u"Movie", 0, 0, 640, 480);
      // Untimed, each side opens the movie once: the player loads its
      // plug-in, and both set up their libraries' tables, as the
      // reference's libraries are loaded with the program.
      layer->Invoke(layer, u"SetImage", intptr_t(u"movie/clip.mpg"), 0);
      FfmpegCpuSeconds(movie, false);
      bool referenceFirst = false;
      for (auto _ : state) {
        if (referenceFirst) reference += FfmpegCpuSeconds(movie);
        const double begin = CpuSeconds(), faults = PageFaults();
        layer->Invoke(layer, u"SetImage", intptr_t(u"movie/clip.mpg"), 0);
        layer->Invoke(layer, u"Play", 0, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (layer->Invoke(layer, u"IsComplete", 0, 0) == 0 && std::chrono::steady_clock::now() < end) {
          layer->Draw(layer, nullptr, 0, 0, 640, 480, 0, 0, 640, 480);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        layer->Invoke(layer, u"Stop", 0, 0);
        player += CpuSeconds() - begin;
        playerFaults += PageFaults() - faults;
        layer->Invoke(layer, u"ClearFlag", 0, 0);
        if (!referenceFirst) reference += FfmpegCpuSeconds(movie);
        referenceFirst = !referenceFirst;
      }
      DestroyLayer(layer);
      WinportTestSetVirtualClock(false);
    }
  }
  TerminateStream();
  fs::current_path(saved);
  if (reference > 0) {
    state.counters["cpu_per_second"] = player / double(state.iterations()) / kSeconds;
    state.counters["ratio_vs_ffmpeg"] = player / reference;
    state.counters["player_ms"] = player * 1000 / double(state.iterations());
    state.counters["ffmpeg_ms"] = reference * 1000 / double(state.iterations());
    state.counters["player_faults"] = playerFaults / double(state.iterations());
  }
}

BENCHMARK(PlayIntoLayer)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

}  // namespace
