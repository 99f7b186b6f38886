// The interface kit: every screen imports its components and helpers from here.
export { Badge, type BadgeTone } from "./Badge";
export { Button, type ButtonProps, type ButtonVariant } from "./Button";
export { Card, type CardProps } from "./Card";
export { ConfirmDialog, type ConfirmDialogProps } from "./ConfirmDialog";
export { EmptyState, type EmptyStateProps } from "./EmptyState";
export { Field, type FieldProps } from "./Field";
export { Loading } from "./Loading";
export { Modal, type ModalProps } from "./Modal";
export { Page, type PageProps } from "./Page";
export { SearchBox, type SearchBoxProps } from "./SearchBox";
export { SelectInput, type SelectInputProps } from "./SelectInput";
export { StatCard, type StatCardProps, type StatTone } from "./StatCard";
export { TextInput, type TextInputProps } from "./TextInput";
export { Toast, type ToastMessage, type ToastProps, type ToastType } from "./Toast";
export { YearNotice, type NoticeYear } from "./YearNotice";
export type { IconType } from "./icons";

export { formatAriary, formatDate, formatNumber, toNumberOrZero } from "./format";
export { useQuery, type QueryResult, type Row } from "./useQuery";
export { compressImage, compressImageDefaults, type CompressImageOptions } from "./compressImage";
export { errorText, invokeHost, isDesktopHost, type HostArgs } from "./bridge";
export { LazyPhoto, usePhotos, type LazyPhotoProps, type PhotoCache } from "./usePhotos";
export { rowWindow, useRowWindow, useRowsInView, type RowWindow, type RowWindowState } from "./useRowWindow";
export { MoreOnScroll, useShownCount, type ShownCount } from "./useShownCount";
