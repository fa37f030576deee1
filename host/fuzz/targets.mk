# The libFuzzer targets of both sides and the sources each one needs, nothing more. Built by
# host/fuzz/run.sh with `make -j`: every source becomes one object, shared between the targets
# that use it and rebuilt only when it or a header it includes changed (-MMD).
#   make -f host/fuzz/targets.mk ROOT=<work tree> BUILD=<folder> [TARGETS="a b"]

ROOT ?= $(abspath $(dir $(lastword $(MAKEFILE_LIST)))/../..)
BUILD ?= $(ROOT)/build-fuzz
CXX := $(shell command -v clang++ || command -v clang++-14)

# -O1 for campaigns; a replay of the corpus runs each input once and is built at -O0, which
# compiles in about two thirds of the time.
OPT ?= -O1
SANITIZE := -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
CXXFLAGS := -std=c++20 $(OPT) -g1 -fno-omit-frame-pointer $(SANITIZE) -Wall -Wextra -Werror -MMD -MP
# Third-party headers come in as system headers, so their warnings do not fail the build.
GLIB_CFLAGS := $(patsubst -I%,-isystem %,$(shell pkg-config --cflags glib-2.0))
GLIB_LIBS := $(shell pkg-config --libs glib-2.0)

H := host/src
S := server/src

# host: the stored-session record and the quick-search entries (strict JSON under both)
session_decoder_fuzz_SRC := host/fuzz/session_decoder_fuzz.cpp $(H)/session/session_record.cpp \
  $(H)/session/strict_json.cpp
entries_decoder_fuzz_SRC := host/fuzz/entries_decoder_fuzz.cpp \
  $(H)/quicksearch/quicksearch_entry.cpp $(H)/session/strict_json.cpp
# host: a page's bridge message, read strictly and by the dispatcher over in-memory services
bridge_message_fuzz_SRC := host/fuzz/bridge_message_fuzz.cpp $(H)/session/strict_json.cpp \
  $(H)/core/bridge_dispatcher.cpp $(H)/core/base64.cpp $(H)/core/utf8.cpp \
  $(H)/core/event_bus.cpp $(H)/core/permission_manifest.cpp $(H)/core/window_table.cpp \
  $(H)/core/deep_links.cpp $(H)/core/url_scope.cpp $(H)/core/event_streams.cpp \
  $(H)/core/event_stream_parser.cpp
bridge_message_fuzz_LIBS := $(GLIB_LIBS)
# host: URLs, read by GLib and by the portable splitter, which must agree
url_parse_fuzz_SRC := host/fuzz/url_parse_fuzz.cpp $(H)/core/url_scope.cpp $(H)/core/url_split.cpp
url_parse_fuzz_LIBS := $(GLIB_LIBS)
# service: request bodies and the readers the routes run over them
json_body_fuzz_SRC := server/fuzz/json_body_fuzz.cpp $(S)/http/json_body.cpp \
  $(S)/http/response.cpp $(S)/service/collections/rotation_bundle.cpp \
  $(S)/service/collections/wraps.cpp $(S)/service/organizations/validation.cpp \
  $(S)/service/service_accounts/redirect_uris.cpp $(S)/crypto/crypto.cpp
json_body_fuzz_LIBS := -lcrypto -lsodium
# service: the request target, headers and the router's path matching
request_fuzz_SRC := server/fuzz/request_fuzz.cpp $(S)/http/request.cpp $(S)/http/router.cpp \
  $(S)/http/response.cpp
# service: a passkey registration's client data and CBOR attestation object
passkey_attestation_fuzz_SRC := server/fuzz/passkey_attestation_fuzz.cpp \
  $(S)/service/passkeys/registration.cpp $(S)/crypto/crypto.cpp $(S)/http/response.cpp
passkey_attestation_fuzz_LIBS := -lcbor -lcrypto -lsodium

ALL_TARGETS := session_decoder_fuzz entries_decoder_fuzz bridge_message_fuzz url_parse_fuzz \
  json_body_fuzz request_fuzz passkey_attestation_fuzz
TARGETS ?= $(ALL_TARGETS)

# Include folders by side: host sources see host/src (and the test fakes), service sources
# server/src.
includes = $(if $(filter server/%,$(1)),-I $(ROOT)/$(S),-I $(ROOT)/$(H) -I $(ROOT)/host/tests \
  $(GLIB_CFLAGS))

obj = $(patsubst %.cpp,$(BUILD)/obj/%.o,$(1))

all: $(addprefix $(BUILD)/,$(TARGETS))

define target_rule
$(BUILD)/$(1): $(call obj,$($(1)_SRC))
	$$(CXX) $$(CXXFLAGS) $$^ $($(1)_LIBS) -o $$@
endef
$(foreach t,$(ALL_TARGETS),$(eval $(call target_rule,$(t))))

$(BUILD)/obj/%.o: $(ROOT)/%.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(CXXFLAGS) $(call includes,$*) -c $< -o $@

-include $(shell find $(BUILD)/obj -name '*.d' 2>/dev/null)

.PHONY: all

print-targets:
	@echo $(ALL_TARGETS)
.PHONY: print-targets
