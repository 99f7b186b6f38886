import type { ComponentType } from "react";
import type { LucideProps } from "lucide-react";

// A line icon component (lucide-react's, or one drawn the same way); the kit chooses its size.
export type IconType = ComponentType<LucideProps>;
