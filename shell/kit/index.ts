// The interface kit: every screen imports its components and helpers from here.
export { Badge, type BadgeTone } from "./Badge";
export { Button, type ButtonProps, type ButtonVariant } from "./Button";
export { Card, type CardProps } from "./Card";
export { ConfirmDialog, type ConfirmDialogProps } from "./ConfirmDialog";
export { DataTable, type DataTableProps } from "./DataTable";
export { EmptyState, type EmptyStateProps } from "./EmptyState";
export { Field, FieldGroup, type FieldGroupProps, type FieldProps } from "./Field";
export { FormActions, FormModal, type FormActionsProps, type FormModalProps } from "./FormModal";
export { ListState, type ListStateProps } from "./ListState";
export { ImagePicker, type ImagePickerProps } from "./ImagePicker";
export { Loading } from "./Loading";
export { Modal, type ModalProps } from "./Modal";
export { Page, type PageProps } from "./Page";
export { ActionsCell, IconAction, RowActions, type ActionsCellProps, type IconActionProps, type RowActionsProps } from "./RowActions";
export { SearchBox, type SearchBoxProps } from "./SearchBox";
export { SearchCard, type SearchCardProps } from "./SearchCard";
export { SearchTable, type SearchTableProps } from "./SearchTable";
export {
  ChoiceOptions,
  ClassPicker,
  SelectField,
  SubjectPicker,
  type Choice,
  type ChoiceOptionsProps,
  type PickerProps,
  type SelectFieldProps,
} from "./SelectField";
export { SelectInput, type SelectInputProps } from "./SelectInput";
export { StatCard, type StatCardProps, type StatTone } from "./StatCard";
export { TextAreaField, TextField, type TextAreaFieldProps, type TextFieldProps } from "./TextField";
export { TextInput, type TextInputProps } from "./TextInput";
export { Toast, type ToastMessage, type ToastProps, type ToastType } from "./Toast";
export { YearNotice, type NoticeYear } from "./YearNotice";
export type { IconType } from "./icons";

export { formatAriary, formatDate, formatNumber, toNumberOrZero } from "./format";
export { useQuery, type QueryResult, type Row } from "./useQuery";
export { useBusy, type Busy } from "./useBusy";
export { textBinder, useFormState, type FormState, type TextBinder } from "./useFormState";
export { compressImage, compressImageDefaults, type CompressImageOptions } from "./compressImage";
export { errorText, invokeHost, isDesktopHost, unpacked as unpackedAnswer, type HostArgs } from "./bridge";
export { LazyPhoto, usePhotos, type LazyPhotoProps, type PhotoCache } from "./usePhotos";
export { assumedViewport, rowWindow, useRowWindow, useRowsInView, type RowWindow, type RowWindowState } from "./useRowWindow";
export { MoreOnScroll, blocksFillingView, useBlocksInView, useShownCount, type ShownCount } from "./useShownCount";
