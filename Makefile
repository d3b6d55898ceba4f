# Two commands do everything on a fresh Debian 12 machine:
#   make run    installs what is missing, builds (Release) and starts Kelvora
#   make test   installs what is missing, builds and runs every test
#   make install PREFIX=/usr/local   installs the built program (PREFIX defaults to CMake's prefix)
#   make package                     builds the Debian package into the build folder
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: run test build deps configure bench screenshots install package clean

deps:
	scripts/install-deps.sh $(BUILD)

configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release; \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/kelvora

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

screenshots: build
	cmake --build $(BUILD) --target screenshots

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

package: build
	cmake --build $(BUILD) --target package

bench: configure
	scripts/install-deps.sh --bench $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target kelvora-bench kelvora-sandbox kelvora
	bash -o pipefail -c '$(BUILD)/bin/kelvora-bench all | tee $(BUILD)/bench-output.txt'
	@echo "== summary"; grep -E '^(train|import|encode|startup|window): ' $(BUILD)/bench-output.txt

clean:
	rm -rf $(BUILD)

# Windows x86-64, cross-built here (Qt and QScintilla built once into ~/.cache/kelvora-windows):
#   make windows        build-windows/Kelvora-<version>-win64.zip and Kelvora-<version>-setup.exe
#   make windows-test   the logic test suites under Wine, every example trained under Wine with
#                       the Linux build's bytes, and the window started under Xvfb
.PHONY: windows windows-test
windows:
	JOBS=$(JOBS) scripts/windows/build.sh build-windows

windows-test: build
	JOBS=$(JOBS) scripts/windows/test.sh build-windows $(BUILD)
