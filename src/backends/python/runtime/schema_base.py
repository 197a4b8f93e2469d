_ZarnInt = Annotated[int, Field(ge=-9007199254740991, le=9007199254740991)]
_ZarnFloat = Annotated[float, Field(allow_inf_nan=False)]


class _ZarnSchema(BaseModel):
    @field_validator('*', mode='wrap')
    @classmethod
    def _zarn_no_null(cls, value, handler, info: ValidationInfo):
        if value is None and isinstance(info.context, dict) and info.context.get('zarn.input'):
            raise PydanticCustomError('zarn_null', 'must not be null')
        return handler(value)


