# The commands a newcomer needs: `make run` and `make test`.
BUILD := build
JOBS ?= $(shell nproc)

.PHONY: setup configure build test run bench clean web package

setup:
	@scripts/setup.sh

configure: setup
	@cmake --preset default >/dev/null

web: setup
	@if [ -f web/package.json ]; then cd web && npm run --silent build; fi

build: configure web
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@scripts/check-format.sh
	@ctest --preset default -j $(JOBS)
	@if [ -f web/package.json ]; then cd web && npm test --silent; fi

run: build
	@if [ -x $(BUILD)/bin/tidemark ] && [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		echo "There is no display here: run it as 'xvfb-run -a make run'."; exit 1; fi
	@if [ -x $(BUILD)/bin/tidemark ]; then $(BUILD)/bin/tidemark; \
	else echo "Everything is built; the program's window is not part of this build yet."; fi

# The release archive of this desktop (see README: publishing an update).
package: build
	@scripts/package.sh

bench: build
	@for b in $(BUILD)/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD)
