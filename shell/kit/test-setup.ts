import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// A loaded machine may take more than the default second to answer a mocked host and redraw.
configure({ asyncUtilTimeout: 15000 });

// Vitest runs without globals here, so Testing Library cannot register its own clean-up.
afterEach(() => cleanup());
