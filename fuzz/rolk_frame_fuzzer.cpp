// The frame decoder on both sides: whole buffers, and the same bytes fed to
// a FrameReader in two pieces must give the same frames.
#include "platform/rolk/rolk_frame.h"

#include <cstdlib>
#include <vector>

// Each side decodes the input twice, straight from the buffer and through a FrameReader, and the
// two lists of frames are then compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (rolk::FrameSide side : {rolk::FrameSide::Service, rolk::FrameSide::Client}) {
        std::vector<rolk::Frame> whole;
        size_t offset = 0;
        for (;;) {
            rolk::Frame frame;
            size_t consumed = 0;
            rolk::DecodeStatus status =
                rolk::DecodeFrame(data + offset, size - offset, side, &frame, &consumed);
            // Any status other than Frame ends the walk, so the bytes left over are not decoded
            // further.
            if (status != rolk::DecodeStatus::Frame) {
                break;
            }
            // The lower bound makes the offset advance on every pass, and the upper one keeps size
            // - offset from wrapping below zero. The payload must be exactly what follows the
            // header.
            if (consumed < rolk::kFrameHeaderSize || consumed > size - offset ||
                frame.payload.size() != consumed - rolk::kFrameHeaderSize) {
                std::abort();
            }
            rolk::Hello hello;
            if (frame.kind == rolk::kFrameHello) {
                (void)rolk::ParseHello(frame.payload, &hello);
            }
            whole.push_back(std::move(frame));
            offset += consumed;
        }
        rolk::FrameReader reader(side);
        // An input of 5 bytes is fed as 2 and then 3, so the cut can fall inside a header or a
        // payload.
        size_t half = size / 2;
        reader.Feed(data, half);
        std::vector<rolk::Frame> pieces;
        rolk::Frame frame;
        // Draining before the second feed forces the reader to keep a partly received frame across
        // calls.
        while (reader.Next(&frame) == rolk::DecodeStatus::Frame) {
            pieces.push_back(frame);
        }
        reader.Feed(data + half, size - half);
        while (reader.Next(&frame) == rolk::DecodeStatus::Frame) {
            pieces.push_back(frame);
        }
        // Equal counts must be settled first, because the loop below indexes both lists by k.
        if (pieces.size() != whole.size()) {
            std::abort();
        }
        for (size_t k = 0; k < whole.size(); ++k) {
            if (pieces[k].payload != whole[k].payload || pieces[k].kind != whole[k].kind) {
                std::abort();
            }
            // A decoded frame is encoded from its fields and must decode again on the same side
            // with the same payload; the other fields are not compared.
            std::vector<uint8_t> again =
                rolk::EncodeFrame(whole[k].kind, whole[k].callId, whole[k].method, whole[k].result,
                                  whole[k].answerCapacity, whole[k].payload.data(),
                                  whole[k].payload.size());
            rolk::Frame back;
            size_t consumed = 0;
            if (rolk::DecodeFrame(again.data(), again.size(), side, &back, &consumed) !=
                    rolk::DecodeStatus::Frame ||
                back.payload != whole[k].payload) {
                std::abort();
            }
        }
    }
    return 0;
}
