/* The plain C interface of the video capture library (libzu_grabber_opencv),
 * which the toolkit loads at run time so that nothing else links OpenCV.
 *
 * A grabber is made for a camera number or a video file and opens nothing
 * until it is started. A grabbed frame holds 8-bit samples, three channels
 * in blue, green, red order or one channel, rows `stride` bytes apart; its
 * bytes stay valid until the next grab or the grabber's destruction.
 * Functions that can fail keep a message for the calling thread, read with
 * zu_grabber_last_error(). No C++ exception leaves the library. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever the functions below change their meaning. */
enum { ZU_GRABBER_API_VERSION = 1 };

typedef struct zu_grabber zu_grabber;

typedef struct zu_grabber_frame {
    int32_t width;
    int32_t height;
    int32_t channels;
    int32_t stride;
    const unsigned char* data;
} zu_grabber_frame;

int32_t zu_grabber_api_version(void);
/* The message of the calling thread's last failure ("" when none). */
const char* zu_grabber_last_error(void);

/* A grabber, not yet started; null on failure (out of memory). */
zu_grabber* zu_grabber_create_camera(int32_t index);
zu_grabber* zu_grabber_create_file(const char* path);
/* The frame size asked of a camera when it is started (ignored for files). */
void zu_grabber_set_size(zu_grabber* g, int32_t width, int32_t height);
/* Opens the camera or file: 0, or -1 when it cannot be opened. */
int32_t zu_grabber_start(zu_grabber* g);
/* The next frame: 1 with *frame filled, 0 when no frame came, -1 on failure. */
int32_t zu_grabber_grab(zu_grabber* g, zu_grabber_frame* frame);
/* Releases the camera or file; the last frame stays readable. */
void zu_grabber_stop(zu_grabber* g);
void zu_grabber_destroy(zu_grabber* g);

/* The camera numbers below `limit` that open, in increasing order, written
 * to indices (at most `limit` of them); returns how many. */
int32_t zu_grabber_list_cameras(int32_t* indices, int32_t limit);

#ifdef __cplusplus
}
#endif
