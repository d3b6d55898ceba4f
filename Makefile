# Two commands do everything on a fresh Debian 12 machine:
#   make run    installs what the program needs, builds (Release) and starts Kelvora
#   make test   adds what the tests need, builds and runs every test
#   make install PREFIX=/usr/local   installs the built program (PREFIX defaults to CMake's prefix)
#   make package                     builds the Debian package into the build folder
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Decided when configuring, after the install step has put Ninja there.
GENERATOR = $$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: run test build deps test-deps configure bench screenshots install package clean

deps:
	scripts/install-deps.sh $(BUILD)

test-deps:
	scripts/install-deps.sh --tests $(BUILD)

configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release; \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/kelvora

# A build folder first configured by make run, without GoogleTest, gets its tests turned on.
test: test-deps configure
	@grep -qx 'KELVORA_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DKELVORA_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

screenshots: test-deps configure
	@grep -qx 'KELVORA_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DKELVORA_TESTS=ON >/dev/null
	cmake --build $(BUILD) --target screenshots

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

package: build
	scripts/install-deps.sh --package $(BUILD)
	cmake --build $(BUILD) --target package

bench: configure
	scripts/install-deps.sh --bench $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target kelvora-bench kelvora-sandbox kelvora
	bash -o pipefail -c '$(BUILD)/bin/kelvora-bench all | tee $(BUILD)/bench-output.txt'
	@echo "== summary"; grep -E '^(train|import|encode|predict|startup|window): ' $(BUILD)/bench-output.txt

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
